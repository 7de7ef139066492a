#pragma once

// The condition field's arithmetic, without widgets: where a syntax error
// lies in the text as typed, which word the cursor is in, and what completes it.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <vector>

namespace zentaro {

// The character position in text (UTF-16, as the field counts) of a
// position counted in code points, as syntax errors give it; the end of the
// text when it lies beyond.
int FieldPosition(const QString& text, std::size_t codePoint);

// The word being typed before the cursor: [Start, cursor). Inside an open
// quote the word begins at the quote, so a caption with spaces completes as
// one word.
struct TTypedWord {
    int Start = 0;
    QString Prefix;
};
TTypedWord TypedWord(const QString& text, int cursor);

// The vocabulary's words that begin with prefix, ignoring case and a leading
// quote on either side, in the vocabulary's order; none for an empty prefix.
QStringList Completions(const QString& prefix, const std::vector<std::string>& vocabulary);

// The text with the typed word before cursor replaced by completion, and the
// cursor after it.
struct TCompleted {
    QString Text;
    int Cursor = 0;
};
TCompleted Complete(const QString& text, int cursor, const QString& completion);

}  // namespace zentaro
