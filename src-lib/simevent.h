// Simulation events: the event record, the time-ordered event list, the
// simulations' own pending-event queue with the same order, and the observer
// interface.
//
// Order of a list: non-decreasing time; among equal times the event added
// last stands first.
//
//   operation                     EventList (addEvent)   EventRecorder   EventQueue
//   add                           O(events walked over)  O(1) amortised  O(log D)
//   remove at an iterator         O(1)                   -               O(log D)
// (D = number of distinct times in the queue.)
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "job.h"

namespace Sim {

// Type codes; the values are stored in trace files and printed in debug output.
enum Type {
    ARRIVAL = 0,
    PRECEDENCE = 1,
    SCHEDULED = 2,
    LAG_VIO = 3,
    WCET_VIO = 4,
    DROP = 5,
    TERMINATION = 6,
    RULE_CHANGE = 7,
    LOW_LAG = 8,
    ENGINE = 9,
    ENGINE_IN = 10,
    ENGINE_OUT = 11,
    TYPE_UNKNOWN = 7777
};

struct Event {
    int time;
    Type type;
    int id;       // job the event is about; -1 = none (an idle processor)
    int from_id;  // the terminated predecessor of a PRECEDENCE event; -1 otherwise

    Event() : time(NO_TIME), type(TYPE_UNKNOWN), id(NO_JOB_ID), from_id(NO_JOB_ID) {}
    Event(int t, Type ty, int job, int from = NO_JOB_ID) : time(t), type(ty), id(job), from_id(from) {}
};

// A linked list: callers erase under their walking iterator and insert while
// holding iterators to other events.
typedef std::list<Event> EventList;
typedef EventList::iterator EventIter;

// Inserts a copy before the first event whose time is >= new_event.time (at
// the end if none), walking from the front.
void addEvent(EventList* events, Event new_event);

// Erases the event and returns the iterator to the one that followed it.
EventIter removeEvent(EventList* events, EventIter event);

// The SCHEDULED events of the list, closed by an idle event at the time of the
// last TERMINATION when the last SCHEDULED event named a job.
EventList get_schedule_events(const EventList& all_events);

// One line per event: "%d\t: Event <type word>[ for job Jn]".
void print_events(EventList* events);

// Adds events to a caller's list exactly where addEvent would, for a producer
// whose event times never decrease (a simulation recording its schedule):
// every event before the previous insertion is earlier than it, so the walk
// starts there. An earlier time, or another list, walks from the front again.
// The list must not be changed by anyone else between two additions.
class EventRecorder {
public:
    void add(EventList* events, const Event& e);  // O(1) amortised

private:
    EventList* mEvents = nullptr;
    EventIter mFrom;
    int mLastTime = 0;
};

// Events added to an empty queue before anything else, in one batch, kept
// apart from the queue's list and shared by its copies: the batch in the
// order the list would hold it, and per event whether it is droppable (see
// EventQueue::dropDeferred).
struct DeferredEvents {
    // `added` in the order of addition; `droppable` one flag per event.
    DeferredEvents(const std::vector<Event>& added, const std::vector<char>& droppable);
    std::vector<Event> events;         // list order: by time, among equal times the later added first
    std::vector<char> droppable;       // per entry of `events`
    std::vector<std::size_t> keptFrom;  // keptFrom[i]: entries from i on that are not droppable
};

// The pending events of one simulation run. Holds exactly the order an
// EventList filled by addEvent would hold, and iterates like one, but inserts
// in O(log D) by keeping the first event of every time present. Fields other
// than `time` may be changed through iterators; `time` must not be.
//
// Deferred events (a run's arrivals) enter the list only when the list's
// first time reaches theirs, each time's batch behind the events of that time
// already listed (where addition in the batch's place would have put them),
// so a queue and its copies hold only the events near the front: a copy costs
// the listed events, not the deferred ones. begin() and front() bring the
// deferred events of the first time in; iteration beyond the first time sees
// only the listed events.
class EventQueue {
public:
    typedef EventIter iterator;

    EventQueue() = default;
    // A copy holds the same events in the same order, with its own index.
    EventQueue(const EventQueue& other);
    EventQueue& operator=(const EventQueue& other);

    bool empty() const { return mList.empty() && deferredLeft() == 0; }
    std::size_t size() const { return mList.size() + deferredLeft(); }
    iterator begin() {
        bringIn();
        return mList.begin();
    }
    iterator end() { return mList.end(); }
    Event& front() {
        bringIn();
        return mList.front();
    }
    const EventList& list() const { return mList; }  // the listed events only

    iterator add(const Event& e);     // O(log D)
    iterator erase(iterator event);   // O(log D); returns the following event

    // Takes `deferred` as if each of its events had been added in its order
    // (the queue must be empty). O(1).
    void defer(std::shared_ptr<const DeferredEvents> deferred);
    // The droppable deferred events not yet listed will never come. O(1).
    void dropDeferred() { mDropDeferred = true; }

private:
    EventList mList;
    std::map<int, iterator> mFirstOfTime;  // each time present -> its first event
    std::shared_ptr<const DeferredEvents> mDeferred;
    std::size_t mNext = 0;  // first deferred event not yet listed
    bool mDropDeferred = false;

    std::size_t deferredLeft() const;
    void bringIn();  // lists the deferred events at or before the first listed time
};

// The list operations on a queue, so that code written for both kinds of
// container reads the same.
void addEvent(EventQueue* events, Event new_event);
EventIter removeEvent(EventQueue* events, EventIter event);
void print_events(EventQueue* events);

// Observer of a simulation: receives every handled event by value. Observers
// are destroyed through their own type, never through this interface.
class UserCallback {
public:
    virtual void notify(Event e) = 0;

protected:
    ~UserCallback() = default;
};

}  // namespace Sim
