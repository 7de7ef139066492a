/*
 * Converts syntax-error positions from code points to UTF-16 field positions, finds the word typed
 * before the cursor, and lists and inserts vocabulary completions for it. Complete rebuilds the
 * text from TypedWord's start, so a completion replaces exactly the prefix Completions matched.
 */
#include "ui/find/condition_input.h"

#include <algorithm>

namespace zentaro {

int FieldPosition(const QString& text, std::size_t codePoint)
{
    std::size_t seen = 0;
    // Take the text a, one surrogate pair, b: code point 2 (the b) is at UTF-16 position 3,
    // because the pair takes two positions.
    for (int i = 0; i < text.size(); ++i) {
        if (seen == codePoint)
            return i;
        // The second half of a pair belongs to the same code point.
        if (!text.at(i).isLowSurrogate())
            ++seen;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return static_cast<int>(text.size());
}

namespace {

bool EndsWord(QChar c)
{
    return c.isSpace() || c == u'(' || c == u')' || c == u'=' || c == u'!' || c == u'<' || c == u'>' || c == u',';
}

QString WithoutQuote(const QString& word) { return word.startsWith(u'"') ? word.mid(1) : word; }

}  // namespace

TTypedWord TypedWord(const QString& text, int cursor)
{
    // A cursor outside the text is clamped, so a negative one gives an empty word at 0.
    cursor = std::clamp(cursor, 0, static_cast<int>(text.size()));
    int start = 0;
    bool quoted = false;
    // For `a = "Bra` with the cursor at the end, the spaces and '=' move start past themselves.
    // The quote then sets start to 4, so the prefix is "Bra with its quote.
    for (int i = 0; i < cursor; ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            quoted = !quoted;
            // An opening quote starts a word; a closing one ends it.
            start = quoted ? i : i + 1;
        } else if (!quoted && EndsWord(c)) {
            start = i + 1;
        }
    }
    return {start, text.mid(start, cursor - start)};
}

QStringList Completions(const QString& prefix, const std::vector<std::string>& vocabulary)
{
    QStringList result;
    const QString typed = WithoutQuote(prefix);
    // A bare quote leaves nothing typed and so offers no completions.
    if (typed.isEmpty())
        return result;
    for (const std::string& word : vocabulary) {
        const QString candidate = QString::fromStdString(word);
        if (WithoutQuote(candidate).startsWith(typed, Qt::CaseInsensitive))
            result << candidate;
    }
    return result;
}

TCompleted Complete(const QString& text, int cursor, const QString& completion)
{
    const TTypedWord word = TypedWord(text, cursor);
    const int end = word.Start + static_cast<int>(word.Prefix.size());
    return {text.left(word.Start) + completion + text.mid(end), word.Start + static_cast<int>(completion.size())};
}

}  // namespace zentaro
