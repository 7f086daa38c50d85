/*
 * Keeps simulation events in time order, newest first among equal times, in two forms: a plain
 * list searched by walking, and a queue that pairs its list with a map from each time to that
 * time's first event. Queue insertions and erasures update list and map together, since the map
 * supplies the next insertion point. Deferred events are sorted once into a shared batch, and each
 * queue moves through it with its own position. Reading the queue's front triggers the transfer
 * from batch to list, so the list alone may lack events that are still pending.
 */
#include "simevent.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace Sim {

void addEvent(EventList* events, Event new_event) {
    EventIter pos = events->begin();
    while (pos != events->end() && pos->time < new_event.time) ++pos;
    events->insert(pos, new_event);
}

void EventRecorder::add(EventList* events, const Event& e) {
    // The stored position is used only for the same list and a time no earlier than the last. At
    // an equal time the walk stops there at once, so the new event lands before the previous one.
    EventIter pos = (events != mEvents || e.time < mLastTime) ? events->begin() : mFrom;
    while (pos != events->end() && pos->time < e.time) ++pos;
    mEvents = events;
    mFrom = events->insert(pos, e);
    mLastTime = e.time;
}

EventIter removeEvent(EventList* events, EventIter event) { return events->erase(event); }

EventList get_schedule_events(const EventList& all_events) {
    EventList schedule;
    int last_termination = NO_TIME;
    int last_scheduled = NO_JOB_ID;
    for (const Event& e : all_events) {
        if (e.type == SCHEDULED) {
            schedule.push_back(e);
            last_scheduled = e.id;
        } else if (e.type == TERMINATION) {
            last_termination = e.time;
        }
    }
    // The closing idle event carries NO_TIME if a job was scheduled but the list holds no
    // termination.
    if (last_scheduled != NO_JOB_ID) {
        Event idle;
        idle.time = last_termination;
        idle.type = SCHEDULED;
        idle.id = NO_JOB_ID;
        schedule.push_back(idle);
    }
    return schedule;
}

namespace {

const char* typeWord(const Event& e) {
    switch (e.type) {
        case ARRIVAL: return "arrival";
        case SCHEDULED: return e.id == NO_JOB_ID ? "idle" : "scheduled";
        case LAG_VIO: return "lag_vio";
        case WCET_VIO: return "wcet_vio";
        case DROP: return "drop";
        case TERMINATION: return "termination";
        case RULE_CHANGE: return "rule change";
        case LOW_LAG: return "low_lag";
        case ENGINE: return "ENGINE";
        default: return "";  // PRECEDENCE, ENGINE_IN, ENGINE_OUT, TYPE_UNKNOWN
    }
}

void printList(const EventList& events) {
    for (const Event& e : events) {
        printf("%d\t: Event %s", e.time, typeWord(e));
        if (e.id == NO_JOB_ID)
            printf("\n");
        else
            printf(" for job %s\n", Job::nameFromId(e.id).c_str());
    }
}

}  // namespace

void print_events(EventList* events) { printList(*events); }

// ---------------------------------------------------------------- EventQueue

EventQueue::EventQueue(const EventQueue& other) { *this = other; }

EventQueue& EventQueue::operator=(const EventQueue& other) {
    if (this == &other) return *this;
    mList = other.mList;
    mDeferred = other.mDeferred;
    mNext = other.mNext;
    mDropDeferred = other.mDropDeferred;
    // The other queue's map holds iterators into its own list, so the index is rebuilt from the
    // copied nodes. Equal times are adjacent, so comparing with the last key finds each time's
    // first event.
    mFirstOfTime.clear();
    for (iterator e = mList.begin(); e != mList.end(); ++e)
        if (mFirstOfTime.empty() || std::prev(mFirstOfTime.end())->first != e->time)
            mFirstOfTime.emplace_hint(mFirstOfTime.end(), e->time, e);
    return *this;
}

EventQueue::iterator EventQueue::add(const Event& e) {
    // The new event goes before the first event of its own time, or, when its
    // time is new, before the first event of the next later time.
    auto next = mFirstOfTime.lower_bound(e.time);
    iterator pos = next == mFirstOfTime.end() ? mList.end() : next->second;
    iterator added = mList.insert(pos, e);
    if (next != mFirstOfTime.end() && next->first == e.time)
        next->second = added;
    else
        mFirstOfTime.emplace_hint(next, e.time, added);
    return added;
}

EventQueue::iterator EventQueue::erase(iterator event) {
    auto first = mFirstOfTime.find(event->time);
    // The index is corrected before the node goes, because both the event's time and its successor
    // are read from it. The event must belong to this queue.
    if (first->second == event) {
        iterator after = std::next(event);
        if (after != mList.end() && after->time == event->time)
            first->second = after;
        else
            mFirstOfTime.erase(first);
    }
    return mList.erase(event);
}

DeferredEvents::DeferredEvents(const std::vector<Event>& added, const std::vector<char>& flags) {
    std::vector<std::size_t> order(added.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Each addition stands first among its time: later additions first.
    std::sort(order.begin(), order.end(), [&added](std::size_t a, std::size_t b) {
        // Additions at times 5, 3, 5 (indices 0, 1, 2) give the order 1, 2, 0.
        return added[a].time != added[b].time ? added[a].time < added[b].time : a > b;
    });
    events.reserve(order.size());
    droppable.reserve(order.size());
    for (std::size_t i : order) {
        events.push_back(added[i]);
        droppable.push_back(flags[i]);
    }
    keptFrom.assign(events.size() + 1, 0);
    // Filled from the back as a suffix count: droppable flags 1, 0, 1, 0 give 2, 2, 1, 1, 0. The
    // extra last entry keeps the lookup valid once the whole batch is consumed.
    for (std::size_t i = events.size(); i-- > 0;) keptFrom[i] = keptFrom[i + 1] + (droppable[i] ? 0 : 1);
}

// Clears the drop flag too, so dropDeferred takes effect only when called after this.
void EventQueue::defer(std::shared_ptr<const DeferredEvents> deferred) {
    mDeferred = std::move(deferred);
    mNext = 0;
    mDropDeferred = false;
}

std::size_t EventQueue::deferredLeft() const {
    if (!mDeferred) return 0;
    return mDropDeferred ? mDeferred->keptFrom[mNext] : mDeferred->events.size() - mNext;
}

void EventQueue::bringIn() {
    if (!mDeferred) return;
    const std::vector<Event>& events = mDeferred->events;
    for (;;) {
        // Skipping first ensures that the time read below belongs to an event that will really be
        // listed.
        if (mDropDeferred)
            while (mNext < events.size() && mDeferred->droppable[mNext]) ++mNext;
        if (mNext == events.size()) return;
        int time = events[mNext].time;
        // An empty list accepts the next batch whatever its time. On the following pass the front
        // is earlier than the remaining events, which ends the loop.
        if (!mList.empty() && mList.front().time < time) return;
        // This time's batch goes behind the listed events of its time: before
        // the first event of a later time.
        auto later = mFirstOfTime.upper_bound(time);
        // Inserting before this fixed position keeps the batch order: with A listed at 5 and X, Y
        // deferred at 5, the list becomes A, X, Y.
        iterator pos = later == mFirstOfTime.end() ? mList.end() : later->second;
        bool listed = later != mFirstOfTime.begin() && std::prev(later)->first == time;
        for (; mNext < events.size() && events[mNext].time == time; ++mNext) {
            if (mDropDeferred && mDeferred->droppable[mNext]) continue;
            iterator added = mList.insert(pos, events[mNext]);
            // Only a time not yet listed needs an index entry, and its first inserted event
            // provides it.
            if (!listed) {
                mFirstOfTime.emplace_hint(later, time, added);
                listed = true;
            }
        }
    }
}

void addEvent(EventQueue* events, Event new_event) { events->add(new_event); }

EventIter removeEvent(EventQueue* events, EventIter event) { return events->erase(event); }

// Deferred events not yet brought in are not printed.
void print_events(EventQueue* events) { printList(events->list()); }

}  // namespace Sim
