// How an editor script's text divides into lines and words, shared by the
// view layer that runs a script and by a host that reads one before handing
// it over (the host checks where its png lines write). Header-only and
// without the layer's dependencies, so a host links nothing of the layer.
//
// A line ends at '\n'; '#' starts a comment to the end of the line; words
// are separated by blanks (space, tab, CR, VT, FF). Nothing here copies the
// script: every piece is a view into the caller's text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvscript
{

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

// The next line of text from at (advanced past its '\n'); false at the end.
inline bool nextLine(std::string_view text, size_t& at, std::string_view& line)
{
    if (at >= text.size())
        return false;
    const size_t end = text.find('\n', at);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    line = text.substr(at, stop - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    return true;
}

// The line without its comment.
inline std::string_view body(std::string_view line)
{
    const size_t hash = line.find('#');
    return hash == std::string_view::npos ? line : line.substr(0, hash);
}

// The next word of rest (rest advances past it); false when none is left.
inline bool nextWord(std::string_view& rest, std::string_view& word)
{
    size_t start = 0;
    while (start < rest.size() && isBlank(rest[start]))
        ++start;
    if (start == rest.size())
    {
        rest = std::string_view();
        return false;
    }
    size_t end = start;
    while (end < rest.size() && !isBlank(rest[end]))
        ++end;
    word = rest.substr(start, end - start);
    rest = rest.substr(end);
    return true;
}

// How many bytes of a line a message quotes: enough to recognise the line,
// never the whole of a long one (a binary file given as a script is one
// "line" of megabytes).
constexpr size_t kQuotedBytes = 48;

// A line as messages quote it: its first kQuotedBytes bytes (cut before a
// UTF-8 character, never inside one), between double quotes, with every
// control byte (NUL, newline, escape...), DEL, '"' and '\' written as an
// escape (\xNN, \", \\), so the quote can neither end early nor move the
// terminal. A longer line is followed by "..." and its length in bytes.
inline std::string quote(std::string_view line)
{
    static const char kHex[] = "0123456789ABCDEF";
    size_t shown = line.size();
    if (shown > kQuotedBytes)
    {
        shown = kQuotedBytes;
        while (shown > 0 && (static_cast<unsigned char>(line[shown]) & 0xC0) == 0x80)
            --shown;
    }
    std::string out = "\"";
    for (char ch : line.substr(0, shown))
    {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += ch;
        }
        else if (c < 0x20 || c == 0x7F)
        {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        else
            out += ch;
    }
    out += '"';
    if (shown < line.size())
        out += "... (a line of " + std::to_string(line.size()) + " bytes)";
    return out;
}

// "script line N: cannot read "LINE"", the message for a line that does not
// read as an action.
inline std::string unreadableLine(size_t number, std::string_view line)
{
    return "script line " + std::to_string(number) + ": cannot read " + quote(line);
}

// What a line says about a picture: no png line at all, a png line and the
// file it names, or a png line whose name cannot be read.
enum class PngLine
{
    kNone,
    kName,
    kBad
};

// Reads a png line from the whole line (its comment too: a quoted name may
// hold '#'). The name is one word without blanks, '#' or '"', or a name in
// double quotes, where \" stands for '"' and \\ for '\' (a '\' before any
// other byte stands for itself). After the name only blanks and a comment
// may follow, set off by a blank. kBad, with the message naming the line in
// error, for a png line without a name, with words or a '#' right after an
// unquoted one, with a quote that is not closed or is followed by more than
// a comment, or with a name that holds a NUL byte (the file system would
// take it as another, shorter name).
inline PngLine readPngLine(std::string_view line, size_t number, std::string& name, std::string& error)
{
    size_t at = 0;
    auto skipBlanks = [&] {
        while (at < line.size() && isBlank(line[at]))
            ++at;
    };
    auto wordEnd = [&](size_t from) {
        while (from < line.size() && !isBlank(line[from]) && line[from] != '#')
            ++from;
        return from;
    };
    skipBlanks();
    const size_t cmdEnd = wordEnd(at);
    if (line.substr(at, cmdEnd - at) != "png")
        return PngLine::kNone;
    at = cmdEnd;
    auto bad = [&](const char* why) {
        error = "script line " + std::to_string(number) + ": " + why + ": " + quote(line);
        return PngLine::kBad;
    };
    skipBlanks();
    name.clear();
    if (at == line.size() || line[at] == '#')
        return bad("png wants a file name");
    if (line[at] == '"')
    {
        bool closed = false;
        for (++at; at < line.size(); ++at)
        {
            const char c = line[at];
            if (c == '"')
            {
                closed = true;
                ++at;
                break;
            }
            if (c == '\\' && at + 1 < line.size() && (line[at + 1] == '"' || line[at + 1] == '\\'))
                ++at;
            name += line[at];
        }
        if (!closed)
            return bad("the png name's quote is not closed");
        if (name.empty())
            return bad("png wants a file name");
        skipBlanks();
        if (at < line.size() && line[at] != '#')
            return bad("more than a comment follows the png name's closing quote");
    }
    else
    {
        const size_t end = wordEnd(at);
        name.assign(line.substr(at, end - at));
        if (name.find('"') != std::string::npos)
            return bad("a quote inside the png name (quote the whole name: png \"my file.png\")");
        // "png take#2.png" means the file take#2.png, not take: a comment
        // after a name is set off by a blank.
        if (end < line.size() && line[end] == '#')
            return bad("a '#' in the png name (quote the name: png \"take#2.png\")");
        at = end;
        skipBlanks();
        if (at < line.size() && line[at] != '#')
            return bad("words after the png name (quote a name with blanks or '#': png \"my file.png\")");
    }
    if (name.find('\0') != std::string::npos)
        return bad("a NUL byte in the png name");
    return PngLine::kName;
}

} // namespace zorvscript
