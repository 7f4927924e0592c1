// The command lines the help shows, and the grammar run on one of them as
// the program runs it (see HelpLines.h).
//
// The help writes its forms in a small notation:
//   [x]      x may be left out
//   a|b      one of a and b; "key=a|b" gives key=a and key=b, and
//            "a|b=v" gives a=v and b=v
//   <a | b>  one of the two longer parts a and b (blanks around the bar
//   {a | b}  inside brackets separate whole parts, a bar without blanks
//            separates the words next to it)
//   {[a] [b]} at least one of a and b
//   <name>   a value to fill in (<filepath>, <val> ...), as are the bare
//            placeholders the texts use (xxxx, e:s-x,y, x-y,z ...)
// A text the notation cannot read as meant has a rewrite of its own below.
#include "tests/grammar_forms/HelpLines.h"

#include "base/Edition.h"
#include "cmdline/CmdObject.h"
#include "cmdline/RunMode.h"
#include "cmdline/TokenIds.h"
#include "commands/help/HelpListing.h"
#include "commands/help/HelpTable.h"
#include "frontend/Normaliser.h"
#include "grammar/ParseDriver.h"
#include "tests/grammar/GrammarTestSupport.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <strings.h>

namespace helplines {

namespace {

// ---- Reading the notation --------------------------------------------------

struct Lexeme {
    enum Kind { Word, Open, Close, Bar, End } kind;
    std::string text;      // the word, or the bracket
    bool spaceBefore;      // blank, tab or line feed in front of it
};

bool isBracket(char c)
{
    return c == '[' || c == ']' || c == '<' || c == '>' || c == '{' || c == '}';
}

std::vector<Lexeme> lex(const std::string& text)
{
    std::vector<Lexeme> out;
    bool space = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            ++i;
            continue;
        }
        if (c == '|') {
            out.push_back({Lexeme::Bar, "|", space});
            ++i;
        } else if (isBracket(c)) {
            const bool open = c == '[' || c == '<' || c == '{';
            out.push_back({open ? Lexeme::Open : Lexeme::Close, std::string(1, c), space});
            ++i;
        } else {
            std::size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '|' &&
                   !isBracket(text[end]))
                ++end;
            out.push_back({Lexeme::Word, text.substr(i, end - i), space});
            i = end;
        }
        space = false;
    }
    out.push_back({Lexeme::End, "", space});
    return out;
}

struct Node {
    enum Kind { Word, Sequence, Choice, Optional, Group } kind;
    std::string text;          // a word; the opening bracket of brackets
    std::string lead;          // what stands between this node and the one before it
    std::vector<Node> parts;   // the parts of a sequence, the choices, the inside of brackets
};

Node word(const std::string& text, const std::string& lead)
{
    return Node{Node::Word, text, lead, {}};
}

bool hasEqual(const Node& n)
{
    return n.kind == Node::Word && n.text.find('=') != std::string::npos;
}

class Reader {
public:
    explicit Reader(const std::string& text) : lexemes_(lex(text)) {}

    // The whole text; false with a message when its brackets do not pair.
    bool read(Node& out, std::string& problem)
    {
        out = sequence(0, false);
        if (lexemes_[at_].kind != Lexeme::End || !problem_.empty()) {
            problem = problem_.empty() ? "unpaired '" + lexemes_[at_].text + "'" : problem_;
            return false;
        }
        return true;
    }

private:
    const Lexeme& peek(std::size_t ahead = 0) const { return lexemes_[std::min(at_ + ahead, lexemes_.size() - 1)]; }

    // Inside brackets a bar with a blank next to it separates whole parts.
    bool looseBar(bool inBrackets) const
    {
        return inBrackets && peek().kind == Lexeme::Bar && (peek().spaceBefore || peek(1).spaceBefore);
    }

    static char closing(char open) { return open == '[' ? ']' : open == '<' ? '>' : '}'; }

    Node sequence(char close, bool inBrackets)
    {
        std::vector<Node> members{member(inBrackets)};
        while (looseBar(inBrackets)) {
            ++at_;
            members.push_back(member(inBrackets));
        }
        if (close != 0) {
            if (peek().kind == Lexeme::Close && peek().text[0] == close)
                ++at_;
            else if (problem_.empty())
                problem_ = std::string("'") + close + "' missing";
        }
        if (members.size() == 1)
            return members[0];
        return Node{Node::Choice, "", "", members};
    }

    Node member(bool inBrackets)
    {
        Node seq{Node::Sequence, "", "", {}};
        while (peek().kind == Lexeme::Word || peek().kind == Lexeme::Open || peek().kind == Lexeme::Bar) {
            if (looseBar(inBrackets))
                break;
            if (peek().kind == Lexeme::Bar) {   // a bar with nothing before it
                problem_ = "'|' without a choice before it";
                ++at_;
                continue;
            }
            Node item = choiceOfWords(inBrackets);
            item.lead = seq.parts.empty() ? "" : " ";
            seq.parts.push_back(item);
        }
        return seq;
    }

    // Parts joined by bars without blanks (or any bar outside brackets).
    Node choiceOfWords(bool inBrackets)
    {
        std::vector<Node> members{glued()};
        while (peek().kind == Lexeme::Bar && !looseBar(inBrackets)) {
            ++at_;
            if (peek().kind != Lexeme::Word && peek().kind != Lexeme::Open) {
                problem_ = "'|' without a choice after it";
                break;
            }
            members.push_back(glued());
        }
        if (members.size() == 1)
            return members[0];
        shareKeyOrValue(members);
        return Node{Node::Choice, "", "", members};
    }

    // "key=a|b|c": the key stands before every choice; "a|b|c=v": the value
    // after every choice.
    static void shareKeyOrValue(std::vector<Node>& members)
    {
        const std::vector<Node>& first = members[0].parts;
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (!hasEqual(first[i]))
                continue;
            const std::string& text = first[i].text;
            const std::size_t equal = text.find('=');
            std::vector<Node> key(first.begin(), first.begin() + static_cast<long>(i));
            key.push_back(word(text.substr(0, equal + 1), first[i].lead));
            const std::string valueLead = equal + 1 == text.size() && i + 1 < first.size() ? first[i + 1].lead : "";
            for (std::size_t m = 1; m < members.size(); ++m) {
                std::vector<Node>& parts = members[m].parts;
                if (std::any_of(parts.begin(), parts.end(), hasEqual))
                    continue;
                parts[0].lead = valueLead;
                parts.insert(parts.begin(), key.begin(), key.end());
            }
            return;
        }
        const std::vector<Node>& last = members.back().parts;
        if (!hasEqual(last[0]) || last[0].text[0] == '=')
            return;
        for (std::size_t m = 0; m + 1 < members.size(); ++m)
            if (members[m].parts.size() != 1 || members[m].parts[0].kind != Node::Word || hasEqual(members[m].parts[0]))
                return;
        std::vector<Node> value{word(last[0].text.substr(last[0].text.find('=')), "")};
        value.insert(value.end(), last.begin() + 1, last.end());
        for (std::size_t m = 0; m + 1 < members.size(); ++m)
            members[m].parts.insert(members[m].parts.end(), value.begin(), value.end());
    }

    // Pieces with nothing between them, or with "=" between them.
    Node glued()
    {
        Node seq{Node::Sequence, "", "", {piece()}};
        while (peek().kind == Lexeme::Word || peek().kind == Lexeme::Open) {
            const Node& previous = seq.parts.back();
            const Lexeme& next = peek();
            const bool byEqual = (previous.kind == Node::Word && previous.text.back() == '=') ||
                                 (next.kind == Lexeme::Word && next.text[0] == '=');
            if (next.spaceBefore && !byEqual)
                break;
            Node p = piece();
            // "[x]" written against a word is a word of its own.
            p.lead = next.spaceBefore || p.kind == Node::Optional ? " " : "";
            seq.parts.push_back(p);
        }
        return seq;
    }

    Node piece()
    {
        const Lexeme l = peek();
        ++at_;
        if (l.kind == Lexeme::Word)
            return word(l.text, "");
        const bool optional = l.text[0] == '[';
        Node inside = sequence(closing(l.text[0]), true);
        return Node{optional ? Node::Optional : Node::Group, l.text, "", {inside}};
    }

    std::vector<Lexeme> lexemes_;
    std::size_t at_ = 0;
    std::string problem_;
};

// ---- Filling in values -----------------------------------------------------

// Values for the placeholders that stand in angle brackets ("<filepath>",
// "<yyyy/mm/dd hh>"), by the words inside them.
const std::map<std::string, std::string> kBracketedValues = {
    {"filepath", "fw.bin"},
    {"value", "5"},
    {"val", "5"},
    {"0-3", "2"},
    {"hex-value", "0x1F"},
    {"hex-val", "0x1F"},
    {"sequence-number", "100"},
    {"yyyy/mm/dd hh", "2030/01/31 10"},
    {"vd persistent id", "0"},
    {"name", "name1"},
    {"NameString", "name1"},
    {"VDNAME1", "name1"},
    {"VD1_Sz", "10GB"},
    {"VD2_Sz", "20GB"},
    {"key", "Abcd123!"},
    {"minutes", "30"},
    {"count", "2"},
    {"seconds", "6"},
};

// Placeholders written as bare words, alone or after "key=".
const std::map<std::string, std::string> kBareValues = {
    {"filename", "out.bin"},
    {"keyfile", "key.pem"},
    {"subjectfile", "subject.txt"},
    {"xxxx", "Abcd123!"},
    {"xxx", "Abcd123!"},
    {"xx", "1"},
    {"yy", "2"},
    {"x", "3"},
    {"X", "1"},
    {"A", "0"},
    {"B", "0"},
    {"C", "1"},
    {"N", "1"},
    {"0,1,2...", "0,1,2"},
    {"e:s", "252:0"},
    {"e:s-x", "252:0-3"},
    {"e:s-x,y", "252:0-3,5"},
    {"e:s-x,y,e:s-x,y,z", "252:0-1,3,252:5-6,8,9"},
    {"x-y,z", "0-1,4"},
    // A list that may go on: the line gives the members shown.
    {",..", ""},
};

std::string filled(const std::string& text)
{
    const auto whole = kBareValues.find(text);
    if (whole != kBareValues.end())
        return whole->second;
    const std::size_t equal = text.find('=');
    if (equal != std::string::npos) {
        const auto value = kBareValues.find(text.substr(equal + 1));
        if (value != kBareValues.end())
            return text.substr(0, equal + 1) + value->second;
    }
    return text;
}

// The words inside brackets, when that is all there is.
bool plainWords(const Node& n, std::string& text)
{
    if (n.kind == Node::Word) {
        text += (text.empty() ? "" : " ") + n.text;
        return true;
    }
    if (n.kind != Node::Sequence)
        return false;
    for (const Node& part : n.parts)
        if (!plainWords(part, text))
            return false;
    return true;
}

// The node a sequence of one part stands for.
const Node& unwrapped(const Node& n)
{
    return n.kind == Node::Sequence && n.parts.size() == 1 ? unwrapped(n.parts[0]) : n;
}

bool allOptional(const Node& n)
{
    const Node& inside = unwrapped(n);
    if (inside.kind == Node::Optional)
        return true;
    return inside.kind == Node::Sequence && !inside.parts.empty() &&
           std::all_of(inside.parts.begin(), inside.parts.end(),
                       [](const Node& part) { return unwrapped(part).kind == Node::Optional; });
}

// ---- Spelling out the lines ------------------------------------------------

std::vector<std::string> spell(const Node& n)
{
    switch (n.kind) {
    case Node::Word:
        return {filled(n.text)};
    case Node::Optional: {
        std::vector<std::string> lines{""};
        for (const std::string& line : spell(n.parts[0]))
            lines.push_back(line);
        return lines;
    }
    case Node::Group: {
        std::string text;
        if (n.text == "<" && plainWords(n.parts[0], text)) {
            if (kBracketedValues.count(text))
                return {kBracketedValues.at(text)};
            if (kBareValues.count(text))
                return {kBareValues.at(text)};
        }
        std::vector<std::string> lines = spell(n.parts[0]);
        // "{[a] [b]}": at least one of them.
        if (n.text == "{" && allOptional(n.parts[0]))
            lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
        return lines;
    }
    case Node::Choice: {
        std::vector<std::string> lines;
        for (const Node& member : n.parts)
            for (const std::string& line : spell(member))
                lines.push_back(line);
        return lines;
    }
    case Node::Sequence:
        break;
    }
    std::vector<std::vector<std::string>> parts;
    std::size_t all = 1, most = 1;
    for (const Node& part : n.parts) {
        std::vector<std::string> lines = spell(part);
        for (std::string& line : lines)
            if (!line.empty())
                line = part.lead + line;
        all = std::min<std::size_t>(all * lines.size(), kAllCombinations + 1);
        most = std::max(most, lines.size());
        parts.push_back(lines);
    }
    std::vector<std::string> lines{""};
    if (all <= kAllCombinations) {
        for (const std::vector<std::string>& part : parts) {
            std::vector<std::string> longer;
            for (const std::string& head : lines)
                for (const std::string& tail : part)
                    longer.push_back(head + tail);
            lines.swap(longer);
        }
        return lines;
    }
    lines.assign(most, "");
    for (std::size_t row = 0; row < most; ++row)
        for (const std::vector<std::string>& part : parts)
            lines[row] += part[row % part.size()];
    return lines;
}

// The object path of a form with numbers in place of its x.
std::string concretePath(const std::string& form)
{
    if (form.empty() || form[0] != '/')
        return form;
    const std::size_t end = form.find_first_of(" \t\n");
    const std::string path = form.substr(0, end);
    std::string out;
    std::stringstream elements(path.substr(1));
    std::string element;
    const std::map<std::string, std::string> concrete = {
        {"cx", "c0"}, {"sasx", "sas0x500605B012345678"}, {"vx", "v0"}, {"dx", "d0"}, {"ex", "e252"},
        {"sx", "s0"}, {"px", "p0"},  {"pfx", "pf0"}};
    while (std::getline(elements, element, '/'))
        out += "/" + (concrete.count(element) ? concrete.at(element) : element);
    return out + (end == std::string::npos ? "" : form.substr(end));
}

std::string collapsed(const std::string& line)
{
    std::istringstream in(line);
    std::string word, out;
    while (in >> word)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// The command lines a form of the help stands for; empty with a message
// when its notation cannot be read.
std::vector<std::string> commandLines(const std::string& form, std::string& problem)
{
    Node tree;
    if (!Reader(concretePath(form)).read(tree, problem))
        return {};
    std::set<std::string> unique;
    std::vector<std::string> lines;
    for (const std::string& line : spell(tree)) {
        const std::string clean = collapsed(line);
        if (unique.insert(clean).second)
            lines.push_back(clean);
    }
    return lines;
}

// ---- The forms of the catalogue --------------------------------------------

// Texts of the help that the notation alone would read otherwise than
// meant, and what they are read as.
struct Rewrite {
    const char* text;
    const char* readAs;
};

const Rewrite kRewrites[] = {
    // Snapdumps are got by "all" or by "id=<value>"; read like
    // "pr|patrolread=off" the text would give "all=<value>".
    {"all|id=<value>", "<all | id=<value>>"},
    // The power-save properties, one or more, as the page's OPTIONS name them.
    {"properties", "{ [spindowntime=<minutes>] [spinupencldrivecount=<count>] [spinupencldelay=<seconds>] }"},
    // The brackets after "r" hold the RAID levels to choose from, not an
    // optional part.
    {"r[0|1|5|6|10|50|60]", "r<0|1|5|6|10|50|60>"},
    // The trigger types: a comma list of some of the four, in this order.
    {"{[global],[event],[ mpi],[ scsi]}",
     "<global | event | mpi | scsi | global,event,mpi,scsi | global,mpi | event,scsi>"},
};

struct Form {
    std::string where;   // "syntax row 12", "page 11" (in table order), "general list" ...
    std::string text;    // without the program name
};

// The forms of a row's text as the help command prints it in the edition:
// a syntax row's lines each start a form with the program name, other lines
// go on the form before; a page's forms are those of its SYNTAX block, the
// further ones indented by eight blanks.
std::vector<Form> formsOf(std::size_t index, const std::string& text)
{
    std::vector<Form> forms;
    const bool page = index >= kHelpSyntaxRows;
    std::string where = page ? "page " + std::to_string(index - kHelpSyntaxRows + 1)
                             : "syntax row " + std::to_string(index + 1);
    std::string block = text;
    std::string starter = "%s ";
    if (page) {
        const std::size_t from = text.find("SYNTAX: ");
        if (from == std::string::npos)
            return forms;
        const std::size_t end = text.find("\n\n", from);
        block = text.substr(from + 8, end == std::string::npos ? std::string::npos : end - from - 8);
        starter = "        %s ";
    }
    std::istringstream lines(block);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(starter, 0) == 0)
            forms.push_back({where, line.substr(starter.size())});
        else if (forms.empty())
            forms.push_back({where, line.rfind("%s ", 0) == 0 ? line.substr(3) : line});
        else
            forms.back().text += "\n" + line;
    }
    return forms;
}

// The command lines that a text gives as examples: "%s" and the words after
// it, up to a quote or the end of the line.
std::vector<Form> examplesOf(const std::string& where, const std::string& text)
{
    std::vector<Form> forms;
    for (std::size_t at = text.find("%s "); at != std::string::npos; at = text.find("%s ", at + 3))
        forms.push_back({where, text.substr(at + 3, text.find_first_of("'\n", at) - at - 3)});
    return forms;
}

// The lines of one form, its rewrites applied (their texts noted as used);
// false with the reason when its notation cannot be read.
bool expandForm(const Form& form, std::set<std::string>& rewritesUsed, std::vector<std::string>& lines,
                std::string& problem)
{
    std::string text = form.text;
    for (const Rewrite& rewrite : kRewrites) {
        for (std::size_t at = text.find(rewrite.text); at != std::string::npos;
             at = text.find(rewrite.text, at + std::string(rewrite.readAs).size())) {
            text.replace(at, std::string(rewrite.text).size(), rewrite.readAs);
            rewritesUsed.insert(rewrite.text);
        }
    }
    lines = commandLines(text, problem);
    return !lines.empty();
}

}  // namespace

const char* editionName(Edition edition)
{
    return edition == Edition::Default ? "default edition" : "OEM edition";
}

std::string joinedLines(const std::string& form)
{
    std::string problem, out;
    for (const std::string& line : commandLines(form, problem))
        out += (out.empty() ? "" : "; ") + line;
    return problem.empty() ? out : "cannot be read: " + problem;
}

// The program's arguments are the line's words, joined with a blank after
// each; a help word after the first word makes it a help request, whose
// paths the normaliser rewrites. Empty when the grammar accepts the line,
// else its message.
std::string parseProblem(const std::string& line, Edition edition)
{
    std::istringstream in(line);
    std::string word, joined;
    bool help = false, legacy = false, first = true;
    while (in >> word) {
        joined += word + " ";
        if (!first) {
            help = help || strcasecmp(word.c_str(), "help") == 0 || strcasecmp(word.c_str(), "h") == 0 ||
                   word == "?";
            legacy = legacy || strcasecmp(word.c_str(), "legacy") == 0;
        }
        first = false;
    }
    const unsigned char savedEdition = oemEditionMode;
    oemEditionMode = edition == Edition::Oem ? 1 : 0;
    helpMode = help && !legacy ? 1 : 0;
    std::string normalised;
    normaliseCommandLine(joined.c_str(), normalised);

    grammartest::OwnedCmdObject cmd;
    char* error = nullptr;
    ArrayList<Token*>* tokens = parseCommand(normalised.c_str(), &cmd, &error);
    std::string problem;
    if (tokens == nullptr) {
        problem = error != nullptr ? error : "rejected without a message";
        delete[] error;
    } else {
        for (unsigned short i = 0; i < tokens->getCount(); ++i)
            delete tokens->get(i);
        delete tokens;
    }
    oemEditionMode = savedEdition;
    helpMode = 0;
    allControllersMode = 0;
    sasAddressMode = 0;
    helpControllerNumber = 255;
    helpSasAddress.clear();
    return problem;
}


Lines helpLines(Edition edition)
{
    HelpCtrlRecords records;
    records.fillSupported();   // every placeholder in its fullest form
    HelpEnvironment environment;
    environment.hasProcessor = [](int) { return true; };
    environment.acceptsOem = [edition](std::uint8_t oemId) { return oemId == (edition == Edition::Default ? 1 : 2); };
    environment.programName = "%s";
    HelpListing listing(environment, records);
    const HelpEntry* table = buildHelpTable(nullptr);

    Lines out;
    std::vector<Form> forms;
    for (std::size_t i = 0; i + 1 < kHelpRowCount; ++i) {
        if (listing.isHidden(table[i]))
            continue;
        const std::vector<Form> rowForms = formsOf(i, listing.render(table[i].m_text, table[i].m_expand != 0));
        // Every row but the notes row shows at least one form.
        if (rowForms.empty())
            out.problems.push_back(std::string(editionName(edition)) + ", table row " + std::to_string(i + 1) +
                                   ": no form found");
        forms.insert(forms.end(), rowForms.begin(), rowForms.end());
    }
    // The examples of the general list and of the notes row.
    std::vector<Form> examples = examplesOf("general list", kHelpGeneralList);
    for (const Form& form : examplesOf("notes row", table[kHelpRowCount - 1].m_text))
        examples.push_back(form);
    out.examples = examples.size();
    forms.insert(forms.end(), examples.begin(), examples.end());

    for (const Form& form : forms) {
        std::vector<std::string> lines;
        std::string problem;
        if (!expandForm(form, out.rewritesUsed, lines, problem)) {
            out.problems.push_back(std::string(editionName(edition)) + ", " + form.where + ": \"" + form.text +
                                   "\" cannot be read: " + problem);
            continue;
        }
        for (const std::string& line : lines)
            out.lines.push_back({form.where, form.text, line});
    }
    return out;
}

std::vector<std::string> rewriteTexts()
{
    std::vector<std::string> texts;
    for (const Rewrite& rewrite : kRewrites)
        texts.push_back(rewrite.text);
    return texts;
}

}  // namespace helplines
