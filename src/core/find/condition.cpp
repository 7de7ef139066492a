/*
 * Turns the text of a search condition into a TConditionTree: a lexer splits it into tokens with
 * code-point positions, and a recursive-descent parser builds the nodes bottom up. Signal captions
 * are resolved against the built-in catalogue, and event kinds against the event code list; both
 * are built once and shared. Every error is thrown as EConditionSyntax with the position of the
 * offending token. ConditionVocabulary lists the keywords, units, captions and event names that a
 * condition may use.
 */
#include "core/find/condition.h"

#include "core/card/error_codes.h"
#include "core/card/signal_catalogue.h"
#include "core/find/condition_tree.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace zentaro {

namespace {

// The captions a condition names signals by: the built-in catalogue's, the
// same in the program and on the command line whatever the user renamed.
struct TSignalNames {
    // emplace keeps the first entry when two catalogue signals share a caption.
    std::map<std::string, std::pair<TCardStateGroup, TCardStateIndex>> ByCaption;
    // Catalogue order, with duplicates kept, for ConditionVocabulary.
    std::vector<std::string> InOrder;

    TSignalNames()
    {
        // A local list filled by InitCustomStateView rather than the user's catalogue, so the
        // captions do not depend on the user's renames.
        TCardOneStateList list;
        InitCustomStateView(list);
        for (const auto& signal : list) {
            ByCaption.emplace(signal->Caption, std::make_pair(signal->StateGroup, signal->StateIndex));
            InOrder.push_back(signal->Caption);
        }
    }
};

const TSignalNames& SignalNames()
{
    // Built on the first call; the language makes this initialisation happen once, even when
    // several threads call it.
    static const TSignalNames names;
    return names;
}

const TErrorCodeList& EventCodes()
{
    static const TErrorCodeList codes = [] {
        TErrorCodeList list;
        list.InitErrorCodes();
        return list;
    }();
    return codes;
}

// The two kinds that mark gaps in the record rather than card events; event(card) takes every kind
// except these.
bool IsGapKind(int kind) { return kind == msDataFrameReceiveBreak || kind == msTimeCut; }

// The event values a caption or card code stands for, as the event list
// shows them: kinds without an entry of their own go with the first one.
TEventKindSet KindsWhere(const std::function<bool(int)>& belongs)
{
    // Every value of a byte is tested, so a bare event or event(any) yields a set of all 256
    // kinds.
    TEventKindSet set{};
    for (int kind = 0; kind < 256; ++kind)
        if (belongs(kind))
            Insert(set, static_cast<std::uint8_t>(kind));
    return set;
}

const TErrorCode* EntryOf(int kind)
{
    const TErrorCodeList& codes = EventCodes();
    // A kind at or above LiftDeviceErrorCount, or one Lookup has no entry for, falls back to
    // codes[0]. Naming the caption or card code of codes[0] therefore also takes all such kinds.
    const TErrorCode* entry = kind < LiftDeviceErrorCount ? codes.Lookup(static_cast<TLiftDeviceError>(kind)) : nullptr;
    return entry != nullptr ? entry : &codes[0];
}

// Bytes of 0x80 and above count as word bytes, so a UTF-8 Czech letter stays inside a word whole.
bool IsAsciiWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// Byte by byte; it is used only to compare words with ASCII keywords and unit names.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

enum class TTokenKind { Word, Quoted, Number, Compare, Open, Close, End };

struct TToken {
    TTokenKind Kind = TTokenKind::End;
    std::string Text;
    // Zero-based; Fail prints it plus one.
    std::size_t Position = 0;  // in code points
    TCompareOp Op = TCompareOp::Equal;
    double Number = 0.0;
    // False only when a decimal part followed the digits.
    bool Integer = true;
};

[[noreturn]] void Fail(std::size_t position, const std::string& what)
{
    // The message counts from 1, while the exception keeps the zero-based position.
    throw EConditionSyntax(position, "Na pozici " + std::to_string(position + 1) + " " + what);
}

// Splits the text into tokens, counting positions in code points.
class TLexer {
public:
    explicit TLexer(const std::string& text) : FText(text) {}

    // The list always ends with an End token at the code-point length of the text, so the parser
    // can stop on it without running past the end.
    std::vector<TToken> Tokens()
    {
        std::vector<TToken> tokens;
        for (;;) {
            SkipSpace();
            TToken token;
            token.Position = FPoint;
            if (FByte >= FText.size()) {
                tokens.push_back(token);
                return tokens;
            }
            const auto c = static_cast<unsigned char>(FText[FByte]);
            // No escapes: the text up to the next '"' is taken as is, so a quoted caption cannot
            // hold a '"'. An unclosed quote is reported at its opening.
            if (c == '"') {
                Advance();
                const std::size_t start = FByte;
                while (FByte < FText.size() && FText[FByte] != '"')
                    Advance();
                if (FByte >= FText.size())
                    Fail(token.Position, "chybí uzavírací uvozovky");
                token.Kind = TTokenKind::Quoted;
                token.Text = FText.substr(start, FByte - start);
                Advance();
            } else if (std::isdigit(c)) {
                const std::size_t start = FByte;
                while (FByte < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FByte])))
                    Advance();
                if (FByte + 1 < FText.size() && (FText[FByte] == '.' || FText[FByte] == ',')
                    && std::isdigit(static_cast<unsigned char>(FText[FByte + 1]))) {
                    token.Integer = false;
                    Advance();
                    while (FByte < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FByte])))
                        Advance();
                }
                token.Kind = TTokenKind::Number;
                token.Text = FText.substr(start, FByte - start);
                std::string number = token.Text;
                // strtod reads '.', so a comma is swapped first.
                for (char& d : number)
                    if (d == ',')
                        d = '.';
                token.Number = std::strtod(number.c_str(), nullptr);
            } else if (IsAsciiWordStart(c)) {
                const std::size_t start = FByte;
                // AtSpace is needed because the no-break space starts with 0xC2, a word byte, and
                // would otherwise join the word.
                while (FByte < FText.size() && IsWordChar(static_cast<unsigned char>(FText[FByte])) && !AtSpace())
                    Advance();
                token.Kind = TTokenKind::Word;
                token.Text = FText.substr(start, FByte - start);
            } else if (c == '(' || c == ')') {
                token.Kind = c == '(' ? TTokenKind::Open : TTokenKind::Close;
                Advance();
            } else if (c == '=' || c == '!' || c == '<' || c == '>') {
                token.Kind = TTokenKind::Compare;
                const char next = FByte + 1 < FText.size() ? FText[FByte + 1] : '\0';
                Advance();
                if (c == '!') {
                    if (next != '=')
                        Fail(token.Position, "neočekávaný znak „!“; očekáváno porovnání (=, !=, <, <=, >, >=)");
                    token.Op = TCompareOp::NotEqual;
                    Advance();
                } else if (next == '=') {
                    token.Op = c == '=' ? TCompareOp::Equal : c == '<' ? TCompareOp::LessEqual : TCompareOp::GreaterEqual;
                    Advance();
                } else if (c == '<' && next == '>') {
                    token.Op = TCompareOp::NotEqual;
                    Advance();
                } else {
                    token.Op = c == '=' ? TCompareOp::Equal : c == '<' ? TCompareOp::Less : TCompareOp::Greater;
                }
            } else {
                const std::size_t start = FByte;
                // Advance takes the whole code point, so the message shows the full character even
                // when it is multibyte.
                Advance();
                Fail(token.Position, "neočekávaný znak „" + FText.substr(start, FByte - start) + "“");
            }
            tokens.push_back(std::move(token));
        }
    }

private:
    // A no-break space counts as a space: it comes in with pasted text.
    bool AtSpace() const
    {
        // 0xC2 0xA0 is the UTF-8 form of U+00A0.
        return FByte + 1 < FText.size() && static_cast<unsigned char>(FText[FByte]) == 0xC2
               && static_cast<unsigned char>(FText[FByte + 1]) == 0xA0;
    }
    void SkipSpace()
    {
        while (FByte < FText.size() && (std::isspace(static_cast<unsigned char>(FText[FByte])) || AtSpace()))
            Advance();
    }
    // One code point on.
    void Advance()
    {
        // Skips the continuation bytes, so FPoint counts code points while FByte counts bytes.
        ++FByte;
        while (FByte < FText.size() && (static_cast<unsigned char>(FText[FByte]) & 0xC0) == 0x80)
            ++FByte;
        ++FPoint;
    }

    // A reference: the lexer must not outlive the text. TParser uses it only as a temporary.
    const std::string& FText;
    std::size_t FByte = 0;
    std::size_t FPoint = 0;
};

class TParser {
public:
    // All tokens are made up front, so a lexical error is thrown before any parsing.
    explicit TParser(const std::string& text) : FTokens(TLexer(text).Tokens()) {}

    TConditionTree Parse()
    {
        Expression();
        // for may stand only once, after the whole expression.
        if (IsWord("for")) {
            ++FAt;
            ParseDuration();
        }
        if (Current().Kind != TTokenKind::End)
            Fail(Current().Position, FDuration ? "očekáván konec podmínky" : AfterOperand(", for nebo konec podmínky"));
        FTree.Duration = FDuration;
        // The tree is moved out, so Parse is meant to be called once per parser.
        return std::move(FTree);
    }

private:
    const TToken& Current() const { return FTokens[FAt]; }
    bool IsWord(const char* word) const { return Current().Kind == TTokenKind::Word && Lower(Current().Text) == word; }
    // These words cannot name a signal bare; a quoted caption with the same text still can.
    bool IsKeyword() const
    {
        for (const char* word : {"and", "or", "not", "for", "rise", "fall", "change", "event"})
            if (IsWord(word))
                return true;
        return false;
    }

    int Add(TConditionNode node)
    {
        FTree.Nodes.push_back(node);
        return static_cast<int>(FTree.Nodes.size()) - 1;
    }

    // What may follow a finished operand; a bare signal may still be compared.
    std::string AfterOperand(const std::string& rest) const
    {
        return std::string("očekáváno ") + (FBareSignal ? "porovnání (=, !=, <, <=, >, >=), " : "") + "and, or" + rest;
    }

    // or binds loosest, then and, then not. "a or b and c" gives Or(a, And(b, c)).
    int Expression() { return Chain("or", TConditionNode::TKind::Or, &TParser::Conjunction); }
    int Conjunction() { return Chain("and", TConditionNode::TKind::And, &TParser::Negation); }

    // Operands joined by one operator, left to right.
    int Chain(const char* word, TConditionNode::TKind kind, int (TParser::*operand)())
    {
        // Left to right: "a and b and c" gives And(And(a, b), c). Children are added before their
        // parent, so a parent's index is always greater than its children's.
        int left = (this->*operand)();
        while (IsWord(word)) {
            ++FAt;
            const int right = (this->*operand)();
            TConditionNode node;
            node.Kind = kind;
            node.Left = left;
            node.Right = right;
            left = Add(node);
        }
        return left;
    }

    int Negation()
    {
        if (!IsWord("not"))
            return Primary();
        ++FAt;
        TConditionNode node;
        node.Kind = TConditionNode::TKind::Not;
        // Recursive, so "not not a" nests two Not nodes.
        node.Left = Negation();
        return Add(node);
    }

    int Primary()
    {
        // Reset at each operand, so an error message refers only to the last one.
        FBareSignal = false;
        const TToken& token = Current();
        if (token.Kind == TTokenKind::Open) {
            ++FAt;
            const int inner = Expression();
            if (Current().Kind != TTokenKind::Close) {
                if (IsWord("for"))
                    Fail(Current().Position, "smí for stát jen na konci celé podmínky");
                Fail(Current().Position, AfterOperand(" nebo pravá závorka"));
            }
            ++FAt;
            // A parenthesised group is not a bare signal, even if its last operand was.
            FBareSignal = false;
            return inner;
        }
        if (IsWord("rise") || IsWord("fall") || IsWord("change")) {
            TConditionNode node;
            const std::string name = Lower(token.Text);
            node.Kind = name == "rise"   ? TConditionNode::TKind::Rise
                        : name == "fall" ? TConditionNode::TKind::Fall
                                         : TConditionNode::TKind::Change;
            ++FAt;
            ExpectOpen();
            if (!IsSignalToken())
                Fail(Current().Position, "očekáván název signálu");
            node.Signal = Signal();
            ExpectClose();
            // Marks that the tree looks at changes between samples, not only at single states.
            FTree.HasEdges = true;
            return Add(node);
        }
        if (IsWord("event"))
            return Event();
        if (!IsSignalToken())
            Fail(token.Position, "očekáván název signálu, rise, fall, change, event, not nebo levá závorka");
        TConditionNode node;
        node.Signal = Signal();
        if (Current().Kind != TTokenKind::Compare) {
            node.Kind = TConditionNode::TKind::Truth;
            FBareSignal = true;
            return Add(node);
        }
        node.Kind = TConditionNode::TKind::Compare;
        node.Op = Current().Op;
        ++FAt;
        if (Current().Kind == TTokenKind::Number) {
            // The value must be an integer; numbers above 255 are rejected, and the lexer never
            // yields a negative one.
            if (!Current().Integer || Current().Number > 255)
                Fail(Current().Position, "očekáváno celé číslo od 0 do 255");
            node.Value = static_cast<int>(Current().Number);
            ++FAt;
        } else if (IsSignalToken()) {
            // A signal may also be compared with another signal.
            node.Other = Signal();
        } else {
            Fail(Current().Position, "očekáváno číslo nebo název signálu");
        }
        return Add(node);
    }

    int Event()
    {
        ++FAt;
        TConditionNode node;
        node.Kind = TConditionNode::TKind::Event;
        if (Current().Kind != TTokenKind::Open) {
            // A bare event is any event.
            node.Kinds = KindsWhere([](int) { return true; });
            return Add(node);
        }
        ++FAt;
        const TToken& token = Current();
        // Only a plain word is lowercased and checked against the keywords, so event(ANY) is any
        // event, while event("any") is looked up as an event caption.
        const std::string word = token.Kind == TTokenKind::Word ? Lower(token.Text) : std::string();
        if (word == "any") {
            node.Kinds = KindsWhere([](int) { return true; });
        } else if (word == "card") {
            node.Kinds = KindsWhere([](int kind) { return !IsGapKind(kind); });
        } else if (word == "break") {
            node.Kinds = KindsWhere([](int kind) { return kind == msDataFrameReceiveBreak; });
        } else if (word == "cut") {
            node.Kinds = KindsWhere([](int kind) { return kind == msTimeCut; });
        } else if (token.Kind == TTokenKind::Quoted) {
            // Exact, case-sensitive match on the caption the event list shows.
            node.Kinds = KindsWhere([&token](int kind) { return EntryOf(kind)->Caption == token.Text; });
            if (node.Kinds == TEventKindSet{})
                Fail(token.Position, "neznámý druh události „" + token.Text + "“");
        } else if (token.Kind == TTokenKind::Number && token.Integer) {
            // The card code is compared with the token's double value; only integer tokens reach
            // this branch.
            node.Kinds = KindsWhere([&token](int kind) { return EntryOf(kind)->CardCode == token.Number; });
            if (node.Kinds == TEventKindSet{})
                Fail(token.Position, "neznámé číslo události " + token.Text);
        } else {
            Fail(token.Position,
                 "očekáván druh události (název v uvozovkách, číslo, any, card, break nebo cut)");
        }
        ++FAt;
        ExpectClose();
        return Add(node);
    }

    void ParseDuration()
    {
        TConditionDuration duration;
        if (Current().Kind == TTokenKind::Compare) {
            // A duration takes only an ordering operator, as in "for >= 2 s". Without one, the
            // duration keeps its default operator.
            if (Current().Op == TCompareOp::Equal || Current().Op == TCompareOp::NotEqual)
                Fail(Current().Position, "očekáváno >=, >, <= nebo < před dobou");
            duration.Op = Current().Op;
            ++FAt;
        }
        if (Current().Kind != TTokenKind::Number)
            Fail(Current().Position, "očekávána doba, např. >= 2 s");
        const double value = Current().Number;
        ++FAt;
        // Unit factors in milliseconds. "for > 1,5 min" gives 1.5 × 60000 = 90000 ms.
        static const std::pair<const char*, double> units[] = {{"ms", 1.0}, {"s", 1e3}, {"min", 60e3}, {"h", 3600e3}};
        const double* unit = nullptr;
        if (Current().Kind == TTokenKind::Word)
            for (const auto& [name, milliseconds] : units)
                if (Lower(Current().Text) == name)
                    unit = &milliseconds;
        if (unit == nullptr)
            Fail(Current().Position, "očekávána jednotka času (ms, s, min, h)");
        ++FAt;
        // Whole milliseconds, as the tables show durations; a year at most.
        duration.Milliseconds = static_cast<std::int64_t>(std::llround(std::min(value * *unit, 366.0 * 86400e3)));
        FDuration = duration;
    }

    void ExpectOpen()
    {
        if (Current().Kind != TTokenKind::Open)
            Fail(Current().Position, "očekávána levá závorka");
        ++FAt;
    }
    void ExpectClose()
    {
        if (Current().Kind != TTokenKind::Close)
            Fail(Current().Position, "očekávána pravá závorka");
        ++FAt;
    }

    bool IsSignalToken() const
    {
        return Current().Kind == TTokenKind::Quoted || (Current().Kind == TTokenKind::Word && !IsKeyword());
    }

    // The signal the current token names, its index in the tree's list.
    int Signal()
    {
        // Words and quoted captions are looked up alike, by exact, case-sensitive caption.
        const TToken& token = Current();
        const auto& names = SignalNames().ByCaption;
        const auto found = names.find(token.Text);
        if (found == names.end())
            Fail(token.Position, "neznámý signál „" + token.Text + "“; očekáván název signálu z katalogu");
        ++FAt;
        // A signal named twice shares one entry, so "a and a" stores a single signal.
        for (std::size_t i = 0; i < FTree.Signals.size(); ++i)
            if (FTree.Signals[i].Caption == token.Text)
                return static_cast<int>(i);
        FTree.Signals.push_back({token.Text, TSignalAccess::Of(found->second.first, found->second.second)});
        return static_cast<int>(FTree.Signals.size()) - 1;
    }

    std::vector<TToken> FTokens;
    std::size_t FAt = 0;
    TConditionTree FTree;
    std::optional<TConditionDuration> FDuration;
    bool FBareSignal = false;  // the last operand was a signal without a comparison
};

bool NeedsQuotes(const std::string& caption)
{
    // Any caption that is not an ASCII letter followed by ASCII letters, digits or '_' is quoted;
    // this includes every caption with a Czech letter.
    if (caption.empty() || !std::isalpha(static_cast<unsigned char>(caption[0])))
        return true;
    for (const char c : caption)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return true;
    return false;
}

}  // namespace

EConditionSyntax::EConditionSyntax(std::size_t position, const std::string& message)
    : std::runtime_error(message), FPosition(position)
{
}

TCondition::TCondition(std::string text, std::shared_ptr<const TConditionTree> tree)
    : FText(std::move(text)), FTree(std::move(tree))
{
}

TCondition TCondition::Parse(const std::string& text)
{
    // Throws EConditionSyntax on the first error. The tree is shared and immutable, so copies of a
    // condition can reuse it.
    return TCondition(text, std::make_shared<const TConditionTree>(TParser(text).Parse()));
}

std::vector<std::string> ConditionVocabulary()
{
    // Keywords, event arguments and units come first, then the catalogue captions in catalogue
    // order, then every event caption, always quoted.
    std::vector<std::string> words = {"and", "or", "not", "for", "rise", "fall", "change", "event",
                                      "any", "card", "break", "cut", "ms", "s", "min", "h"};
    for (const std::string& caption : SignalNames().InOrder)
        words.push_back(NeedsQuotes(caption) ? "\"" + caption + "\"" : caption);
    const TErrorCodeList& codes = EventCodes();
    for (std::size_t i = 0; i < codes.Count(); ++i)
        words.push_back("\"" + codes[i].Caption + "\"");
    return words;
}

}  // namespace zentaro
