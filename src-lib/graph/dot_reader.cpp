// DOT through Graphviz's own parser (cgraph). cgraph keeps no line numbers
// for nodes, so a node's place is the line where its id is first mentioned
// (a light scan of the text that skips comments and attribute values).
#include <graphviz/cgraph.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "readers.h"

namespace Graph {

namespace {

// cgraph reports through one process-wide callback.
std::string* gMessages = nullptr;

// Appends, because one report may arrive in several calls. Text that comes while gMessages is null
// is dropped.
int collectMessage(char* text) {
    if (gMessages) *gMessages += text;
    return 0;
}

// A read position in a string it does not own; the string must stay alive and unchanged while
// cgraph reads. pos never passes the string's size.
struct MemoryChannel {
    const std::string* text;
    std::size_t pos;
};

// Stands in for cgraph's file reading. Each call copies what is left, at most bufsize bytes, and 0
// means the end: 10 bytes read through a buffer of 4 come as 4, 4, 2 and then 0.
int readChannel(void* chan, char* buf, int bufsize) {
    MemoryChannel* c = static_cast<MemoryChannel*>(chan);
    if (bufsize <= 0 || c->pos >= c->text->size()) return 0;
    std::size_t n = c->text->size() - c->pos;
    if (n > static_cast<std::size_t>(bufsize)) n = static_cast<std::size_t>(bufsize);
    std::memcpy(buf, c->text->data() + c->pos, n);
    c->pos += n;
    return static_cast<int>(n);
}

// Line of the first mention of each id (not as an attribute name or value),
// and of each written arc "a -> b" (key "a\0b"; chains give one per step).
struct Mentions {
    std::unordered_map<std::string, int> ids, arcs;
};

// One pass over the text that splits it into tokens without parsing the grammar. For "a -> b ->
// c", b is stored as an arc from a and becomes lastId, then c is stored as an arc from b. emplace
// keeps the first line when an id or arc comes again. readDot lets this run only on text that
// unterminatedAt has passed, so strings and comments do close.
Mentions firstMentions(const std::string& s) {
    Mentions found;
    std::unordered_map<std::string, int>& lines = found.ids;
    std::string lastId;
    bool arrow = false;
    int line = 1;
    std::size_t i = 0, n = s.size();
    bool afterEquals = false;
    auto isIdChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c >= 0x80; };
    bool lineStart = true;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        // Blanks do not clear lineStart, so a # after leading blanks also starts such a line.
        if (lineStart && c == '#') {  // preprocessor-style line
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/')) line += s[i++] == '\n';
            i += 2;
            continue;
        }
        std::string token;
        // The token's own line, taken now because a quoted string may run over several lines.
        int tokenLine = line;
        if (c == '"') {
            ++i;
            while (i < n && s[i] != '"') {
                // An escaped quote becomes a plain one and an escaped line break joins the two
                // lines, so the token can match the id cgraph reports. Before other characters the
                // backslash stays.
                if (s[i] == '\\' && i + 1 < n && (s[i + 1] == '"' || s[i + 1] == '\n')) {
                    if (s[i + 1] == '"') token += '"';
                    else ++line;
                    i += 2;
                    continue;
                }
                if (s[i] == '\n') ++line;
                token += s[i++];
            }
            ++i;
        } else if (c == '<') {  // HTML-like string: skip, nested
            // Angle brackets nest, so only the > that brings the depth back to 0 ends the string:
            // in "<<b>x</b>>" that is the last character.
            int depth = 0;
            while (i < n) {
                if (s[i] == '<') ++depth;
                else if (s[i] == '>' && --depth == 0) break;
                else if (s[i] == '\n') ++line;
                ++i;
            }
            ++i;
            afterEquals = false;
            continue;
        } else if (isIdChar(c) || c == '-') {
            // Tested before the token loop, which also accepts a minus: "->" and "--" are arrows,
            // while "-5" is a number.
            if (c == '-' && i + 1 < n && (s[i + 1] == '>' || s[i + 1] == '-')) {
                i += 2;
                afterEquals = false;
                arrow = true;
                continue;
            }
            while (i < n && (isIdChar(static_cast<unsigned char>(s[i])) || s[i] == '-')) {
                // Ends the token before an arrow written without blanks, so "a->b" gives a and b.
                if (s[i] == '-' && i + 1 < n && (s[i + 1] == '>' || s[i + 1] == '-')) break;
                token += s[i++];
            }
        } else {
            // The token after an equals sign is a value, not an id. Any other punctuation cancels
            // that state.
            afterEquals = c == '=';
            lastId.clear();  // punctuation ends a chain
            arrow = false;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && (s[j] == ' ' || s[j] == '\t')) ++j;
        // A name followed by an equals sign is an attribute: in "color = red" this drops color,
        // and afterEquals then drops red.
        bool beforeEquals = j < n && s[j] == '=';
        if (!afterEquals && !beforeEquals) {
            lines.emplace(token, tokenLine);
            if (arrow && !lastId.empty()) found.arcs.emplace(lastId + '\0' + token, tokenLine);
            lastId = token;
        }
        // Both flags hold for one token only.
        arrow = false;
        afterEquals = false;
    }
    return found;
}

// The line where a quoted string, an HTML-like string or a /* comment opens
// that the text never closes, else 0. cgraph ends such a file quietly, as if
// it held no further graph, and its scanner stays inside the string for the
// next file it reads: these files are refused before cgraph sees them.
int unterminatedAt(const std::string& s) {
    // Walks the text by the same lexical outline as firstMentions but keeps no tokens. Each
    // construct remembers the line it opens on and reports it when the scan reaches the end of the
    // text inside it.
    int line = 1;
    std::size_t i = 0, n = s.size();
    bool lineStart = true;
    while (i < n) {
        char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (lineStart && c == '#') {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        if (c != ' ' && c != '\t' && c != '\r') lineStart = false;
        int open = line;
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            i += 2;
            while (i < n && !(s[i] == '*' && i + 1 < n && s[i + 1] == '/')) line += s[i++] == '\n';
            if (i >= n) return open;
            i += 2;
        } else if (c == '"') {
            ++i;
            while (i < n && s[i] != '"') {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the string; an escaped line break is still counted.
                if (s[i] == '\\' && i + 1 < n) {
                    line += s[i + 1] == '\n';
                    i += 2;
                    continue;
                }
                line += s[i++] == '\n';
            }
            if (i >= n) return open;
            ++i;
        } else if (c == '<') {
            int depth = 0;
            while (i < n) {
                if (s[i] == '<') ++depth;
                else if (s[i] == '>' && --depth == 0) break;
                line += s[i] == '\n';
                ++i;
            }
            if (i >= n) return open;
            ++i;
        } else {
            ++i;
        }
    }
    return 0;
}

// "Error: syntax error in line 3 near 'x'\n" -> where "3", reason "syntax error near 'x'".
void failWithMessages(const std::string& file, std::string text) {
    // text is a copy, so it can be cut down freely: first the prefix, then trailing line ends,
    // then all but the first line, since later messages often follow from the first.
    for (const char* prefix : {"Error: ", "Warning: "})
        if (text.compare(0, std::strlen(prefix), prefix) == 0) text.erase(0, std::strlen(prefix));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::size_t nl = text.find('\n');
    if (nl != std::string::npos) text.erase(nl);
    std::string where;
    std::size_t at = text.find(" in line ");
    if (at != std::string::npos) {
        // 9 is the length of " in line ". Erasing from at to e removes those words with the
        // number, and the rest of the message closes up around the gap.
        std::size_t k = at + 9, e = k;
        while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) ++e;
        if (e > k) {
            where = text.substr(k, e - k);
            text.erase(at, e - at);
        }
    }
    // Also covers an error that cgraph counted without passing on any text.
    if (text.empty()) text = "not a DOT graph";
    fail(file, where, text);
}

}  // namespace

// The CSV reader calls this as well, so both formats look up attributes under the same names; a
// change here affects both.
void useDotAttributes(GraphFile& out) {
    out.costAttribute = "wcet";
    out.hiCostAttribute = "wcet_hi";
    out.criticalityAttribute = "criticality";
    out.deadlineAttribute = "deadline";
    out.dagDeadlineAttribute = "deadline";
}

// Sets up cgraph's global error state, refuses unclosed text, then reads graphs until the input
// ends, turning each into a TaskGraph and closing it before the next read. The callback and the
// error level belong to the whole process, so two calls must not overlap.
GraphFile readDot(const std::string& content, const std::string& file, const ReadOptions&) {
    GraphFile out;
    out.file = file;
    out.format = "dot";
    useDotAttributes(out);

    std::string messages;
    gMessages = &messages;
    agusererrf previous = agseterrf(collectMessage);
    agerrlevel_t previousLevel = agseterr(AGERR);
    agreseterrors();
    // In place before the first possible fail, so an exception also puts the previous callback and
    // level back and clears gMessages, which would otherwise point to a destroyed string.
    struct Restore {
        agusererrf f;
        agerrlevel_t l;
        ~Restore() {
            agseterrf(f);
            agseterr(l);
            gMessages = nullptr;
        }
    } restore{previous, previousLevel};

    if (int line = unterminatedAt(content))
        fail(file, std::to_string(line), "a string or comment opened here is not closed");
    agreadline(1);  // cgraph counts lines across the files it reads
    MemoryChannel channel{&content, 0};
    // A copy of cgraph's standard input and output table with only the reading function replaced.
    Agiodisc_t io = AgIoDisc;
    io.afread = readChannel;
    Agdisc_t disc = {&AgMemDisc, &AgIdDisc, &io};
    // Places are found only for a message: a scan of the text, made once.
    struct Places {
        std::string text;
        bool made = false;
        Mentions mentions;
    };
    // The function stored in out.locate outlives this call, so it needs its own copy of the text,
    // not a reference to content. Its copies share one Places, and so the one scan.
    auto places = std::make_shared<Places>();
    places->text = content;
    out.locate = [places](const std::string& from, const std::string& to) -> std::string {
        if (!places->made) {
            places->mentions = firstMentions(places->text);
            places->made = true;
        }
        const Mentions& m = places->mentions;
        // An arc that was not found as written falls back to the line of its source; an id that
        // was not found gives an empty place.
        if (!to.empty()) {
            auto a = m.arcs.find(from + '\0' + to);
            if (a != m.arcs.end()) return std::to_string(a->second);
        }
        auto t = m.ids.find(from);
        return t == m.ids.end() ? std::string() : std::to_string(t->second);
    };
    while (true) {
        Agraph_t* g = agread(&channel, &disc);
        // Checked before the null test, because a syntax error can also come back as a null graph
        // and would pass for the end of the input. The closing guard does not exist yet, so a
        // graph that was returned is closed by hand.
        if (agerrors() || !messages.empty()) {
            if (g) agclose(g);
            failWithMessages(file, messages);
        }
        if (!g) break;
        // From here on the graph is closed at the end of each turn, and also when a check below
        // throws.
        struct Close {
            Agraph_t* g;
            ~Close() { agclose(g); }
        } closer{g};
        if (!agisdirected(g)) fail(file, "", "graph '" + std::string(agnameof(g)) + "' is not directed (digraph)");
        TaskGraph dag;
        dag.name = agnameof(g);
        for (Agsym_t* s = agnxtattr(g, AGRAPH, nullptr); s; s = agnxtattr(g, AGRAPH, s)) {
            const char* v = agxget(g, s);
            if (v && *v) dag.attributes.emplace_back(s->name, v);
        }
        // cgraph declares attributes for all nodes of a graph together, so the list is gathered
        // once and reused for each node.
        std::vector<Agsym_t*> symbols;
        for (Agsym_t* s = agnxtattr(g, AGNODE, nullptr); s; s = agnxtattr(g, AGNODE, s)) symbols.push_back(s);
        // Task index by the nodes' sequence numbers (dense in a graph read once).
        std::vector<int> index;
        dag.tasks.reserve(static_cast<std::size_t>(agnnodes(g)));
        for (Agnode_t* n = agfstnode(g); n; n = agnxtnode(g, n)) {
            std::size_t seq = static_cast<std::size_t>(AGSEQ(n));
            // Grows by half as much again to keep resizing rare: from size 0, number 1 gives size
            // 2, number 2 gives 4 and number 4 gives 7. Unused places hold -1.
            if (seq >= index.size()) index.resize(seq + 1 + index.size() / 2, -1);
            index[seq] = static_cast<int>(dag.tasks.size());
            dag.tasks.emplace_back();
            Task& t = dag.tasks.back();
            t.id = agnameof(n);
            for (Agsym_t* s : symbols) {
                const char* v = agxget(n, s);
                // A node that does not set a declared attribute reports its default, often empty;
                // empty values are left out.
                if (v && *v) t.attributes.emplace_back(s->name, v);
            }
        }
        std::size_t arcCount = static_cast<std::size_t>(agnedges(g));
        dag.arcs.reserve(arcCount);
        // A second pass, because an arc may lead to a node that comes later and index must be
        // complete first. Only outgoing arcs are walked, so each arc is taken once, grouped by its
        // source.
        for (Agnode_t* n = agfstnode(g); n; n = agnxtnode(g, n))
            for (Agedge_t* e = agfstout(g, n); e; e = agnxtout(g, e))
                dag.arcs.emplace_back(index[static_cast<std::size_t>(AGSEQ(agtail(e)))],
                                      index[static_cast<std::size_t>(AGSEQ(aghead(e)))]);
        out.dags.push_back(std::move(dag));
    }
    // Text without a graph, such as an empty file or comments alone, raises no cgraph error and is
    // refused here.
    if (out.dags.empty()) fail(file, "", "no graph in the file");
    return out;
}

}  // namespace Graph
