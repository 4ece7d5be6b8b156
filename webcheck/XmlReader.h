#pragma once
#include <QString>

#include <cstdint>
#include <vector>

// Where one element lies in the loaded text. Record 0 stands for the document itself: its
// firstChild is the root element and its endTagOpen is the scan position at the top level.
// In every index field 0 means "no element".
struct ElemPos {
    int32_t startTagOpen = 0;  // the '<' of the start tag
    int32_t startTagClose = 0; // the '>' of the start tag
    int32_t endTagOpen = 0;    // the '<' of the end tag, or the '/' of an empty-element tag;
                               // while the content is being parsed: where the next child is searched
    int32_t endTagClose = 0;   // the '>' of the end tag; equal to startTagClose for <empty/>
    int32_t parent = 0;
    int32_t firstChild = 0;
    int32_t nextSibling = 0;
};

// A small read-only XML reader. The text is scanned once; only element positions are kept, in
// one flat array, and the caller walks the tree by name with a three-level cursor (parent,
// current element, current child). No attributes, namespaces, encodings or validation, and no
// entities beyond XML's own: a document type declaration is passed over, never expanded.
class CXmlReader {
public:
    // Nesting deeper than this fails the load instead of growing the parse state without bound.
    static constexpr int kMaxNestingDepth = 1024;

    CXmlReader();
    virtual ~CXmlReader() = default;

    // Parses `text`; true when a root element was read completely. After a failure the tree
    // is empty, so every search finds nothing. Anything after the root's end tag is ignored.
    bool LoadText(const QString& text);
    void Rewind();
    // Among the children of the current element, the next one called `name` (any child for an
    // empty name). Without a current element the root becomes current first.
    bool FindChild(const QString& name = QString());
    void EnterChild();
    // The text of the current child as XML defines it: character references and the five
    // predefined entities decoded, CDATA sections taken literally, comments and processing
    // instructions left out. Empty for an element with child elements, or an empty one.
    QString ChildText() const;
    // Whether the loaded text holds a declaration with an internal subset ("<!DOCTYPE r [...]>").
    // The load passes over it all the same; whether to trust such a document is the caller's.
    bool HasInternalSubset() const { return m_bInternalSubset; }

    const QString& LastError() const { return m_strLastError; }
    // Read-only views for checks of the tree shape.
    int ElementCount() const { return m_nNextFree - 1; }
    const ElemPos& Record(int index) const { return m_records[static_cast<size_t>(index)]; }
    int ParentPos() const { return m_nParent; }
    int CurrentPos() const { return m_nCurrent; }
    int ChildPos() const { return m_nChild; }

private:
    struct Token {
        int32_t first = 0;
        int32_t last = 0;
        int32_t next = 0;
        bool quoted = false;
    };
    enum class StartTag { Error, ParentEnds, EmptyElement, OpenElement };
    struct OpenElement {
        int32_t record;
        int32_t nameFirst;
        int32_t nameLast;
        int32_t lastChild;
    };

    bool NextToken(Token& token) const;
    bool NameMatches(const Token& token, const QString& name) const;
    bool NameMatches(const Token& token, const char16_t* name, int32_t nameLength) const;
    int32_t ParseElement(int32_t parent);
    StartTag ReadStartTag(int32_t parent, int32_t& record, Token& name);
    bool ReadEndTag(const OpenElement& element);
    // The index after the node that opens at `open`, -1 when it cannot be skipped; `subset` is
    // set when it is a declaration with a bracketed internal subset.
    int32_t SkipMarkupNode(int32_t open, bool* subset = nullptr) const;
    int32_t FindSibling(int32_t element, int32_t after, const QString& name) const;
    QString ElementText(int32_t index) const;
    // Appends the characters from `first` to `last` (inclusive) with references decoded.
    void DecodeText(int32_t first, int32_t last, QString& out) const;
    // The character that the reference at `amp` (an '&') stands for, and the index after it;
    // false when no reference that lies within `last` starts there.
    bool DecodeReference(int32_t amp, int32_t last, char32_t& character, int32_t& after) const;

    int32_t AllocateRecord();
    void GiveBackRecord() { --m_nNextFree; }
    int32_t Find(char16_t ch, int32_t from) const;
    // The first occurrence of `what` starting at or after `from` and, when end >= 0, before `end`.
    int32_t Find(const char16_t* what, int32_t length, int32_t from, int32_t end = -1) const;
    bool TextAt(int32_t pos, const char16_t* what, int32_t length) const;
    QString NameOf(const OpenElement& element) const;
    int32_t TextLength() const { return static_cast<int32_t>(m_strText.size()); }
    char16_t At(int32_t pos) const { return m_pText[pos]; }

    QString m_strText;
    QString m_strLastError;
    std::vector<ElemPos> m_records;
    int32_t m_nParent = 0;
    int32_t m_nCurrent = 0;
    int32_t m_nChild = 0;
    int32_t m_nNextFree = 1;
    int32_t m_bOnElement = 0;
    bool m_bInternalSubset = false;

    const char16_t* m_pText = u"";
    std::vector<OpenElement> m_openElements; // the parse stack, reused between loads
};
