/*
 * Parses an XML text once into a flat table of element records, then lets callers walk that table
 * and read the text of elements. LoadText keeps the text and scans it with NextToken and Find.
 * Each element's record is linked by index to its parent, its first child and its next sibling,
 * with record 0 standing for the document and its first child for the root element. A record keeps
 * only the positions of the element's tags, so names and contents are read back from the text when
 * asked for. Navigation keeps a parent, a current element and a found child: FindChild searches
 * the current element's children after the last one found, EnterChild steps down into the found
 * child, and ChildText and ElementText decode the text of an element that has no child elements.
 */
#include "webcheck/XmlReader.h"

#include <QStringView>

#include <algorithm>
#include <limits>

namespace {

bool IsWhiteSpace(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r';
}

// Characters that end an unquoted token; any of them met first is a token of one character, so
// id="3"/> splits into id, =, the quoted 3, / and >.
bool IsTokenDelimiter(char16_t ch)
{
    switch (ch) {
    case u' ': case u'\t': case u'\n': case u'\r':
    case u'<': case u'>': case u'=': case u'\\': case u'/': case u'?': case u'!':
        return true;
    default:
        return false;
    }
}

// What may follow a name in a searched name without being part of it.
bool IsNameContinuation(char16_t ch)
{
    // So the token "Program" matches the searched names "Program" and "Program[1]" but not
    // "Programs".
    return ch == u' ' || ch == u'=' || ch == u'/' || ch == u'[';
}

// The length counts the name and its ';', so a whole reference spans length + 1 characters from
// the '&'.
struct Entity {
    const char16_t* name; // the characters after the '&'
    int32_t length;
    char16_t replacement;
};

// Tried in this order; the first that fits wins.
constexpr Entity kEntities[] = {
    {u"lt;", 3, u'<'},
    {u"amp;", 4, u'&'},
    {u"gt;", 3, u'>'},
    {u"apos;", 5, u'\''},
    {u"quot;", 5, u'"'},
};

// The lengths leave out the terminating zero; ElementText copies what lies between these markers
// unchanged.
constexpr char16_t kCdataOpen[] = u"<![CDATA[";
constexpr int32_t kCdataOpenLength = 9;
constexpr char16_t kCdataClose[] = u"]]>";
constexpr int32_t kCdataCloseLength = 3;

// The characters XML allows in a document, and so the only ones a reference may stand for.
bool IsXmlCharacter(char32_t ch)
{
    return ch == 0x9 || ch == 0xA || ch == 0xD || (ch >= 0x20 && ch <= 0xD7FF) ||
           (ch >= 0xE000 && ch <= 0xFFFD) || (ch >= 0x10000 && ch <= 0x10FFFF);
}

// The value of a digit in the given base, or -1.
int DigitValue(char16_t ch, int base)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (base == 16 && ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (base == 16 && ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

void AppendCharacter(QString& out, char32_t ch)
{
    // A character above U+FFFF becomes a surrogate pair: U+1F600 is appended as 0xD83D, then
    // 0xDE00.
    if (QChar::requiresSurrogates(ch)) {
        out += QChar(QChar::highSurrogate(ch));
        out += QChar(QChar::lowSurrogate(ch));
    } else {
        out += QChar(static_cast<char16_t>(ch));
    }
}

} // namespace

CXmlReader::CXmlReader()
{
    // Starting from an empty load makes the record table and every navigation index valid before
    // any text is given.
    LoadText(QString());
}

void CXmlReader::Rewind()
{
    // Back to the document level: the next FindChild first moves onto the root element and then
    // searches its children.
    m_nParent = 0;
    m_nCurrent = 0;
    m_nChild = 0;
    m_bOnElement = 0;
}

bool CXmlReader::LoadText(const QString& text)
{
    m_nNextFree = 1;
    Rewind();
    m_bInternalSubset = false;
    // Record positions are int32_t, so a longer text is dropped and read as empty, which makes the
    // load fail with this error.
    const bool fitsIndexes = text.size() <= std::numeric_limits<int32_t>::max();
    m_strText = fitsIndexes ? text : QString();
    // m_pText points into m_strText, which the reader keeps, so every recorded position refers to
    // the text of the current load.
    m_pText = reinterpret_cast<const char16_t*>(m_strText.utf16());

    // An estimate of one element per 64 characters, at least 8: 640 characters give 18 records.
    // AllocateRecord grows the table when the parse needs more.
    const size_t minimumRecords = static_cast<size_t>(TextLength() / 64 + 8);
    if (m_records.size() < minimumRecords)
        m_records.resize(minimumRecords);

    if (!fitsIndexes)
        m_strLastError = QStringLiteral("Text too long");
    if (!m_strText.isEmpty()) {
        m_records[0] = ElemPos{};
        // Only the first top-level element is parsed. It gets record 1, because record 0 is the
        // document and allocation starts at 1.
        const int32_t root = ParseElement(0);
        if (root > 0) {
            m_records[0].firstChild = root;
            Rewind();
            return true;
        }
    }
    // On failure the document has no children and m_nNextFree is 1, so ElementText rejects every
    // index and FindChild finds nothing.
    m_records[0] = ElemPos{};
    Rewind();
    m_nNextFree = 1;
    return false;
}

// Reads the token at or after token.next. first and last are inclusive bounds; next is where the
// following read starts. A quoted value gives only the characters between the quotes, so "" gives
// last = first - 1, and an unclosed quote runs to the end. Returns false, with all three set to
// the end, when only white space remains.
bool CXmlReader::NextToken(Token& token) const
{
    const int32_t end = TextLength();
    int32_t pos = std::min(token.next, end);
    token.quoted = false;
    while (pos < end && IsWhiteSpace(At(pos)))
        ++pos;
    if (pos >= end) {
        token.first = token.last = token.next = end;
        return false;
    }
    const char16_t ch = At(pos);
    if (ch == u'"' || ch == u'\'') {
        int32_t close = pos + 1;
        while (close < end && At(close) != ch)
            ++close;
        token.quoted = true;
        token.first = pos + 1;
        token.last = close - 1;
        token.next = close < end ? close + 1 : end;
        return true;
    }
    int32_t after = pos;
    while (after < end && !IsTokenDelimiter(At(after)))
        ++after;
    if (after == pos)
        after = pos + 1; // a delimiter is a token of its own
    token.first = pos;
    token.last = after - 1;
    token.next = after;
    return true;
}

bool CXmlReader::NameMatches(const Token& token, const QString& name) const
{
    return NameMatches(token, reinterpret_cast<const char16_t*>(name.utf16()),
                       static_cast<int32_t>(std::min<qsizetype>(name.size(),
                                                               std::numeric_limits<int32_t>::max())));
}

bool CXmlReader::NameMatches(const Token& token, const char16_t* name, int32_t nameLength) const
{
    // The token must equal the first characters of name and end either where name ends or just
    // before a character that IsNameContinuation accepts; a token longer than name never matches.
    const int32_t length = token.last - token.first + 1;
    if (length > nameLength)
        return false;
    for (int32_t k = 0; k < length; ++k) {
        if (At(token.first + k) != name[k])
            return false;
    }
    return length == nameLength || IsNameContinuation(name[length]);
}

int32_t CXmlReader::AllocateRecord()
{
    // Grows the table by half when every record is in use, so 8 records become 12. Each record
    // handed out is reset, because a table kept from an earlier load still holds old values.
    if (static_cast<size_t>(m_nNextFree) == m_records.size())
        m_records.resize(static_cast<size_t>(m_nNextFree + m_nNextFree / 2));
    const int32_t record = m_nNextFree++;
    m_records[static_cast<size_t>(record)] = ElemPos{};
    return record;
}

// The parse keeps its own stack of open elements instead of recursing, so deep nesting costs
// heap, not thread stack, and is cut off cleanly at kMaxNestingDepth.
int32_t CXmlReader::ParseElement(int32_t top)
{
    m_openElements.clear();
    int32_t parent = top;
    for (;;) {
        int32_t record = 0;
        Token name;
        int32_t completed = 0;
        // While an element is open, its endTagOpen serves as the scan position for its next child.
        // ReadStartTag searches from it and moves it to each '<' it finds, so once the end tag is
        // reached it holds that tag's '<'.
        switch (ReadStartTag(parent, record, name)) {
        case StartTag::Error:
            return -1;
        case StartTag::ParentEnds: {
            // An end tag with nothing open yields 0, which LoadText takes as a failed load.
            if (m_openElements.empty())
                return 0;
            const OpenElement closing = m_openElements.back();
            m_openElements.pop_back();
            if (!ReadEndTag(closing))
                return -1;
            completed = closing.record;
            break;
        }
        case StartTag::EmptyElement:
            completed = record;
            break;
        case StartTag::OpenElement:
            if (m_openElements.size() >= static_cast<size_t>(kMaxNestingDepth)) {
                m_strLastError = QStringLiteral("Elements nested too deeply");
                GiveBackRecord();
                return -1;
            }
            // Its first child is searched for from just after the start tag's '>'.
            m_records[record].endTagOpen = m_records[record].startTagClose + 1;
            m_openElements.push_back({record, name.first, name.last, 0});
            parent = record;
            continue;
        }

        // A completed element with nothing open is the top element, and the parse ends with it.
        if (m_openElements.empty())
            return completed;
        // lastChild links each completed child after its previous sibling without walking the
        // list; the owner's scan position then moves past the child's end tag.
        OpenElement& owner = m_openElements.back();
        if (owner.lastChild == 0)
            m_records[owner.record].firstChild = completed;
        else
            m_records[owner.lastChild].nextSibling = completed;
        owner.lastChild = completed;
        m_records[owner.record].endTagOpen = m_records[completed].endTagClose + 1;
        parent = owner.record;
    }
}

// Allocates the record for the next element under parent, passing over comments, processing
// instructions, CDATA and declarations. When the first tag found begins with '/', it reports the
// parent's own end tag instead and calls GiveBackRecord.
CXmlReader::StartTag CXmlReader::ReadStartTag(int32_t parent, int32_t& record, Token& name)
{
    record = AllocateRecord();
    m_records[record].startTagOpen = m_records[parent].endTagOpen;
    m_records[record].parent = parent;

    auto fail = [this](const char* message) {
        m_strLastError = QString::fromLatin1(message);
        GiveBackRecord();
        return StartTag::Error;
    };

    int32_t pos = m_records[parent].endTagOpen;
    for (;;) {
        const int32_t open = Find(u'<', pos);
        if (open < 0)
            return fail("Element tag not found");
        m_records[record].startTagOpen = open;
        m_records[parent].endTagOpen = open;

        Token token;
        token.next = open + 1;
        if (!NextToken(token))
            return fail("Abrupt end within tag");
        if (token.quoted)
            return fail("Tag starts with quote");
        const char16_t first = At(token.first);
        if (first == u'!' || first == u'?') {
            bool subset = false;
            const int32_t after = SkipMarkupNode(open, &subset);
            if (after < 0)
                return fail("Invalid node");
            // The flag turns on once any passed declaration holds a '[', and it stays on until the
            // next load.
            m_bInternalSubset = m_bInternalSubset || subset;
            pos = after;
            continue;
        }
        if (first == u'/') {
            GiveBackRecord();
            return StartTag::ParentEnds;
        }
        name = token;
        // The first '>' after the name ends the tag, and a '/' just before it makes the element
        // empty. In <br/>, endTagOpen lands on the '/' and endTagClose on the '>', so
        // startTagClose == endTagOpen + 1.
        const int32_t close = Find(u'>', token.next);
        if (close < 0)
            return fail("End of tag not found");
        m_records[record].startTagClose = close;
        if (At(close - 1) == u'/') {
            m_records[record].endTagOpen = close - 1;
            m_records[record].endTagClose = close;
            return StartTag::EmptyElement;
        }
        return StartTag::OpenElement;
    }
}

// The first token after the '<' must be '/' and the second the element's name as its start tag
// writes it. The first unquoted '>' after them closes the tag, and its position is kept as
// endTagClose.
bool CXmlReader::ReadEndTag(const OpenElement& element)
{
    auto fail = [this, &element](const char* message) {
        m_strLastError = QString::fromLatin1(message).arg(NameOf(element));
        GiveBackRecord();
        return false;
    };

    const int32_t open = Find(u'<', m_records[element.record].endTagOpen);
    if (open < 0)
        return fail("End tag of %1 element not found");

    Token token;
    token.next = open + 1;
    int tokenCount = 0;
    // Without a '>', tokens are read on to the end of the text before the failure is reported.
    while (NextToken(token)) {
        ++tokenCount;
        if (token.quoted)
            continue;
        if (tokenCount == 1) {
            if (At(token.first) != u'/')
                return fail("Expecting end tag of element %1");
        } else if (tokenCount == 2) {
            if (!NameMatches(token, m_pText + element.nameFirst, element.nameLast - element.nameFirst + 1))
                return fail("End tag does not correspond to %1");
        } else if (At(token.first) == u'>') {
            m_records[element.record].endTagClose = token.first;
            return true;
        }
    }
    return fail("End tag not completed for element %1");
}

// Returns the position just after the node whose '<' is at open, or -1 when the node is not
// recognised or never ends. Processing instructions, CDATA and comments end at their own closing
// marks; anything else is read as a declaration. The flag is written only when a pointer is given.
int32_t CXmlReader::SkipMarkupNode(int32_t open, bool* subset) const
{
    if (open + 2 >= TextLength())
        return -1;
    const char16_t kind = At(open + 1);
    if (kind == u'?') {
        const int32_t close = Find(u"?>", 2, open);
        return close < 0 ? -1 : close + 2;
    }
    if (kind != u'!')
        return -1; // e.g. "< !": nothing we can classify, and no way to know where it ends
    if (At(open + 2) == u'[') {
        const int32_t close = Find(u"]]>", 3, open);
        return close < 0 ? -1 : close + 3;
    }
    if (At(open + 2) == u'-') {
        const int32_t close = Find(u"-->", 3, open);
        return close < 0 ? -1 : close + 3;
    }
    // A declaration such as <!DOCTYPE ...[ ... ]>: its '>' counts only outside the brackets.
    // A '[' anywhere outside quotes opens a subset, even one glued to the name before it.
    Token token;
    token.next = open;
    int32_t depth = 0;
    // Depth rises for a token that begins with '[' and falls for one that begins with ']'. In
    // <!DOCTYPE r [ <!ENTITY e 'x'> ]>, the '>' after the entity is at depth 1 and passed over;
    // the last '>' ends the node.
    while (NextToken(token)) {
        if (token.quoted)
            continue;
        if (subset && Find(u"[", 1, token.first, token.last + 1) >= 0)
            *subset = true;
        const char16_t ch = At(token.first);
        if (ch == u'[')
            ++depth;
        else if (ch == u']')
            --depth;
        else if (ch == u'>' && depth == 0)
            return token.next;
    }
    return -1;
}

// Returns the child of element, or with a nonzero after the sibling following it, whose first
// token after '<' matches name. An empty name takes that candidate as it is, and 0 means none.
int32_t CXmlReader::FindSibling(int32_t element, int32_t after, const QString& name) const
{
    int32_t candidate = after != 0 ? m_records[after].nextSibling : m_records[element].firstChild;
    if (name.isEmpty())
        return candidate;
    for (; candidate != 0; candidate = m_records[candidate].nextSibling) {
        Token token;
        token.next = m_records[candidate].startTagOpen + 1;
        if (NextToken(token) && NameMatches(token, name))
            return candidate;
    }
    return 0;
}

bool CXmlReader::FindChild(const QString& name)
{
    // At the document level the first call steps onto the root element without checking its name,
    // so the given name is looked for among the root's children.
    if (m_nCurrent == 0 && !m_records.empty()) {
        const int32_t first = FindSibling(m_nParent, 0, QString());
        if (first != 0) {
            m_nParent = m_records[first].parent;
            m_nCurrent = first;
            m_nChild = 0;
            m_bOnElement = 1;
        }
    }
    // The search resumes after m_nChild, so calling again with the same name finds the next
    // matching sibling.
    const int32_t found = FindSibling(m_nCurrent, m_nChild, name);
    if (found == 0)
        return false;
    m_nChild = found;
    m_nCurrent = m_records[found].parent;
    m_nParent = m_records[m_nCurrent].parent;
    m_bOnElement = m_nCurrent != 0 ? 1 : 0;
    return true;
}

void CXmlReader::EnterChild()
{
    // Nothing happens unless a current element is set. Otherwise the found child becomes current,
    // and FindChild then searches its children from the first.
    if (m_nCurrent == 0 || m_bOnElement != 1)
        return;
    m_nParent = m_nCurrent;
    m_nCurrent = m_nChild;
    m_nChild = 0;
    m_bOnElement = m_nCurrent != 0 ? 1 : 0;
}

QString CXmlReader::ChildText() const
{
    return ElementText(m_nChild);
}

QString CXmlReader::ElementText(int32_t index) const
{
    // Empty for an index outside the loaded records, for an element with child elements and for an
    // empty element such as <br/>.
    if (index <= 0 || index >= m_nNextFree)
        return QString();
    const ElemPos& record = m_records[index];
    if (record.firstChild != 0 || record.startTagClose == record.endTagOpen + 1)
        return QString();

    // Without child elements, every '<' in the content opens a comment, a processing
    // instruction, a CDATA section or a declaration: the load has already passed over each.
    const int32_t end = record.endTagOpen;
    QString out;
    int32_t pos = record.startTagClose + 1;
    while (pos < end) {
        const int32_t found = Find(u'<', pos);
        const int32_t markup = found < 0 || found > end ? end : found;
        // References are decoded in the plain text before each markup; CDATA is copied as written,
        // and other nodes add nothing, so <a>x &amp; <![CDATA[<y>]]><!-- z --></a> gives "x &
        // <y>". An unterminated section ends the text there.
        DecodeText(pos, markup - 1, out);
        if (markup == end)
            break;
        if (TextAt(markup, kCdataOpen, kCdataOpenLength)) {
            const int32_t rawFirst = markup + kCdataOpenLength;
            const int32_t close = Find(kCdataClose, kCdataCloseLength, rawFirst, end);
            if (close < 0)
                break;
            out += QStringView(m_pText + rawFirst, close - rawFirst);
            pos = close + kCdataCloseLength;
        } else {
            pos = SkipMarkupNode(markup);
            if (pos < 0 || pos > end)
                break;
        }
    }
    return out;
}

// Appends the inclusive range first to last. An '&' that starts no valid reference is kept as it
// is, so "a &amp; b &x;" gives "a & b &x;".
void CXmlReader::DecodeText(int32_t first, int32_t last, QString& out) const
{
    if (last < first)
        return;
    const QStringView range(m_pText + first, last - first + 1);
    if (!range.contains(u'&')) {
        out += range;
        return;
    }
    int32_t pos = first;
    while (pos <= last) {
        const char16_t ch = At(pos);
        char32_t character = 0;
        int32_t after = 0;
        if (ch == u'&' && DecodeReference(pos, last, character, after)) {
            AppendCharacter(out, character);
            pos = after;
        } else {
            out += QChar(ch);
            ++pos;
        }
    }
}

bool CXmlReader::DecodeReference(int32_t amp, int32_t last, char32_t& character, int32_t& after) const
{
    for (const Entity& entity : kEntities) {
        // amp + entity.length is the position of the ';', which must lie within the range.
        if (amp + entity.length <= last && TextAt(amp + 1, entity.name, entity.length)) {
            character = entity.replacement;
            after = amp + entity.length + 1;
            return true;
        }
    }
    // "&#" decimal digits ";" or "&#x" hexadecimal digits ";", for a character XML allows.
    int32_t pos = amp + 1;
    if (pos > last || At(pos) != u'#')
        return false;
    ++pos;
    int base = 10;
    if (pos <= last && At(pos) == u'x') {
        base = 16;
        ++pos;
    }
    const int32_t digitsFirst = pos;
    char32_t value = 0;
    bool tooLarge = false;
    // Only a lower-case x starts hexadecimal digits. &#x41; gives 'A' and sets after past the ';';
    // &#0; and &#xD800; are refused by IsXmlCharacter.
    for (int digit; pos <= last && (digit = DigitValue(At(pos), base)) >= 0; ++pos) {
        value = value * static_cast<char32_t>(base) + static_cast<char32_t>(digit);
        tooLarge = tooLarge || value > 0x10FFFF; // stop before the value can wrap
        // Holding the value at 0x110000 keeps the next step, at most 0x110000 * 16 + 15, within 32
        // bits.
        if (tooLarge)
            value = 0x110000;
    }
    if (pos == digitsFirst || pos > last || At(pos) != u';' || tooLarge || !IsXmlCharacter(value))
        return false;
    character = value;
    after = pos + 1;
    return true;
}

// Position of the first ch at or after from, or -1.
int32_t CXmlReader::Find(char16_t ch, int32_t from) const
{
    if (from >= TextLength())
        return -1;
    return static_cast<int32_t>(QStringView(m_pText, TextLength()).indexOf(QChar(ch), from));
}

// With end given, only a match that starts before end counts, since the search reaches end +
// length - 1 characters in. Find(u"[", 1, first, last + 1) thus looks only inside the token
// first..last.
int32_t CXmlReader::Find(const char16_t* what, int32_t length, int32_t from, int32_t end) const
{
    const int32_t limit = end < 0 ? TextLength() : std::min(end + length - 1, TextLength());
    if (from >= limit)
        return -1;
    const QStringView haystack(m_pText, limit);
    return static_cast<int32_t>(haystack.indexOf(QStringView(what, length), from));
}

// A match that would run past the end of the text gives false instead of reading beyond it.
bool CXmlReader::TextAt(int32_t pos, const char16_t* what, int32_t length) const
{
    if (pos < 0 || pos + length > TextLength())
        return false;
    return std::equal(what, what + length, m_pText + pos);
}

// The name is copied from the element's start tag for the error messages of ReadEndTag.
QString CXmlReader::NameOf(const OpenElement& element) const
{
    return QString(reinterpret_cast<const QChar*>(m_pText + element.nameFirst),
                   element.nameLast - element.nameFirst + 1);
}
