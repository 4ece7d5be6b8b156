/*
 * Tests CXmlReader, which loads a text into a flat array of element records (record 0 above the
 * root, then one per element in start-tag order) and is navigated by a parent/current/child
 * cursor. After LoadText or Rewind, FindChild searches the root's children and only moves forward;
 * EnterChild descends into the found child, and ChildText decodes the found child's plain content.
 * Parameterized suites cover markup around and between elements, the exact message for each load
 * failure, entity and CDATA decoding, internal-subset detection and whole-name matching. Plain
 * tests cover the nesting limit, stored tag positions, cursor movement and reloading.
 */
#include "webcheck/XmlReader.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Walks from the root: each name is found among the children of the previous one and entered,
// except the last, whose text is returned. Empty optional when a step finds nothing.
std::optional<QString> TextAtPath(CXmlReader& reader, const QStringList& path)
{
    // Rewind comes first so each path starts from the root's children, whatever earlier FindChild
    // or EnterChild calls left the cursor on.
    reader.Rewind();
    for (qsizetype k = 0; k < path.size(); ++k) {
        if (!reader.FindChild(path[k]))
            return std::nullopt;
        // Every step but the last is entered, so the next name is looked up among its children;
        // the last stays the found child, which is what ChildText reads. For {"g", "h", "v"} the
        // reader enters g and h and reads v.
        if (k + 1 < path.size())
            reader.EnterChild();
    }
    return reader.ChildText();
}

// A document, the names to walk below its root, and the text expected at the end of that walk;
// `what` names the case in failure messages.
struct LoadCase {
    const char* what;
    const char* xml;
    QStringList path;
    const char* text;
};

class XmlLoads : public ::testing::TestWithParam<LoadCase> {};

TEST_P(XmlLoads, ReadsTheValue)
{
    const LoadCase& c = GetParam();
    CXmlReader reader;
    // ASSERT ends the case on a failed load and prints LastError, so the path is never walked on
    // an empty tree.
    ASSERT_TRUE(reader.LoadText(QString::fromUtf8(c.xml))) << c.what << ": " << reader.LastError().toStdString();
    const std::optional<QString> text = TextAtPath(reader, c.path);
    ASSERT_TRUE(text.has_value()) << c.what;
    EXPECT_EQ(*text, QString::fromUtf8(c.text)) << c.what;
}

// Expected texts follow the reader's own scan, not full XML: the start tag ends at the first '>'
// even inside quotes, so a holds `2">t`; a quoted "/>" closes a as an empty element, giving empty
// text.
INSTANTIATE_TEST_SUITE_P(
    MarkupAroundAndBetween, XmlLoads,
    ::testing::Values(
        LoadCase{"prolog, comment and doctype with internal subset before the root",
                 "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
                 "<!DOCTYPE pad [ <!ELEMENT pad ANY> <!ENTITY x \"]>\"> ]>\n<pad><v>1</v></pad>",
                 {"v"}, "1"},
        LoadCase{"comment, CDATA section and processing instruction between children",
                 "<r><a>1</a><!-- <b>no</b> --><![CDATA[<b>no</b>]]><?pi <b>no</b> ?><b>2</b></r>",
                 {"b"}, "2"},
        LoadCase{"a second root after the first is never looked at", "<r><a>1</a></r><r><a>2</a></r>",
                 {"a"}, "1"},
        LoadCase{"unbalanced garbage after the root is ignored", "<r><a>1</a></r></x><<<\"", {"a"}, "1"},
        LoadCase{"the root may have any name", "<anything_at_all><a>1</a></anything_at_all>", {"a"}, "1"},
        LoadCase{"an end tag may carry extra tokens", "<r><a>1</a  junk \"q>\" more ></r>", {"a"}, "1"},
        LoadCase{"a '>' in a quoted attribute ends the start tag", "<r><a x=\"1>2\">t</a></r>", {"a"},
                 "2\">t"},
        LoadCase{"a '/' before the '>' in an attribute makes an empty element",
                 "<r><a x='/>'>t</r>", {"a"}, ""},
        LoadCase{"attributes are passed over", "<r v=\"9\"><a k='1' j=\"2\">3</a></r>", {"a"}, "3"},
        LoadCase{"nested groups", "<r><g><h><v>x</v></h></g></r>", QStringList{"g", "h", "v"}, "x"}));

// A text that must fail to load, and the exact LastError message it must leave.
struct FailCase {
    const char* xml;
    const char* error;
};

class XmlFails : public ::testing::TestWithParam<FailCase> {};

// Besides the message, a failed load must leave no elements, so FindChild fails for an empty name
// and a real one alike and ChildText is empty.
TEST_P(XmlFails, LeavesAnEmptyTreeAndSaysWhy)
{
    const FailCase& c = GetParam();
    CXmlReader reader;
    EXPECT_FALSE(reader.LoadText(QString::fromUtf8(c.xml)));
    EXPECT_EQ(reader.LastError(), QString::fromUtf8(c.error)) << c.xml;
    EXPECT_EQ(reader.ElementCount(), 0);
    EXPECT_FALSE(reader.FindChild(QString()));
    EXPECT_FALSE(reader.FindChild(QStringLiteral("a")));
    EXPECT_EQ(reader.ChildText(), QString());
}

// The mismatch cases show end-tag names are compared whole: `<ab>` closed by `</a>` and `<a>`
// closed by `</ab>` both fail. The message names the element still open, b in `<a><b></a>`.
INSTANTIATE_TEST_SUITE_P(
    Messages, XmlFails,
    ::testing::Values(FailCase{"no markup at all", "Element tag not found"},
                      FailCase{"<r><a>1</a>text only", "Element tag not found"},
                      FailCase{"<", "Abrupt end within tag"},
                      FailCase{"<r><a>1</a><  \n", "Abrupt end within tag"},
                      FailCase{"<\"r\">x</r>", "Tag starts with quote"},
                      FailCase{"<?xml version=\"1.0\"", "Invalid node"},
                      FailCase{"<r><!-- never closed </r>", "Invalid node"},
                      FailCase{"<r><![CDATA[never closed</r>", "Invalid node"},
                      FailCase{"<!DOCTYPE r [ <!ELEMENT r ANY> <r/>", "Invalid node"},
                      FailCase{"<!", "Invalid node"},
                      FailCase{"<r><a", "End of tag not found"},
                      FailCase{"<r><a x='1'", "End of tag not found"},
                      FailCase{"<r></s>", "End tag does not correspond to r"},
                      FailCase{"<r><a><b></a></b></r>", "End tag does not correspond to b"},
                      FailCase{"<r><ab></a></r>", "End tag does not correspond to ab"},
                      FailCase{"<r><a></ab></r>", "End tag does not correspond to a"},
                      FailCase{"<r><a></a", "End tag not completed for element a"},
                      FailCase{"<r></", "End tag not completed for element r"},
                      // White space between '<' and '!' or '?': nothing to classify, so no way on.
                      FailCase{"<r>< !-- x --></r>", "Invalid node"},
                      FailCase{"< ?xml?><r/>", "Invalid node"}));

// An empty text fails the load; no message is checked here.
TEST(XmlReader, EmptyTextLoadsNothing)
{
    CXmlReader reader;
    EXPECT_FALSE(reader.LoadText(QString()));
    EXPECT_FALSE(reader.FindChild(QString()));
    EXPECT_EQ(reader.ChildText(), QString());
}

// A leading end tag fails the load even though a valid root follows it, and nothing is left to
// find.
TEST(XmlReader, AnEndTagAtTheTopFailsTheLoad)
{
    CXmlReader reader;
    EXPECT_FALSE(reader.LoadText(QStringLiteral("</r><r/>")));
    EXPECT_FALSE(reader.FindChild(QStringLiteral("r")));
}

// Builds `depth` levels of `<e>` followed by as many `</e>`, so a successful load has exactly
// `depth` elements.
TEST(XmlReader, NestingIsBoundedWithoutExhaustingTheStack)
{
    const auto nested = [](int depth) {
        return QStringLiteral("<e>").repeated(depth) + QStringLiteral("</e>").repeated(depth);
    };
    CXmlReader reader;
    // Exactly kMaxNestingDepth levels load and give one record per level; one level more is
    // refused with its own message.
    EXPECT_TRUE(reader.LoadText(nested(CXmlReader::kMaxNestingDepth)));
    EXPECT_EQ(reader.ElementCount(), CXmlReader::kMaxNestingDepth);

    EXPECT_FALSE(reader.LoadText(nested(CXmlReader::kMaxNestingDepth + 1)));
    EXPECT_EQ(reader.LastError(), QStringLiteral("Elements nested too deeply"));
    // Far deeper than any thread stack would take by recursion.
    EXPECT_FALSE(reader.LoadText(nested(200000)));
    // After the refused deep load no tree remains, so even an empty name finds nothing.
    EXPECT_FALSE(reader.FindChild(QString()));
}

// Stored positions are the offsets of each tag's '<' and '>', read against the ruler above the
// text.
TEST(XmlReader, RecordsHoldTagPositionsInStartTagOrder)
{
    //                          0123456789012345678901234567
    const QString xml = QStringLiteral("<r><a>x</a><b/><c><d/></c></r>");
    CXmlReader reader;
    ASSERT_TRUE(reader.LoadText(xml));
    ASSERT_EQ(reader.ElementCount(), 5);
    // Record 0 stands above the root: its firstChild is the root, record 1.
    EXPECT_EQ(reader.Record(0).firstChild, 1);

    const ElemPos& r = reader.Record(1);
    EXPECT_EQ((std::array{r.startTagOpen, r.startTagClose, r.endTagOpen, r.endTagClose}),
              (std::array{0, 2, 26, 29}));
    // A parent of 0 puts r directly under record 0, and a nextSibling of 0 means r has none; its
    // first child a is record 2.
    EXPECT_EQ((std::array{r.parent, r.firstChild, r.nextSibling}), (std::array{0, 2, 0}));

    const ElemPos& a = reader.Record(2);
    EXPECT_EQ((std::array{a.startTagOpen, a.startTagClose, a.endTagOpen, a.endTagClose}),
              (std::array{3, 5, 7, 10}));
    EXPECT_EQ(a.nextSibling, 3);

    const ElemPos& b = reader.Record(3); // empty-element tag: its '/' stands for the end tag
    EXPECT_EQ((std::array{b.startTagOpen, b.startTagClose, b.endTagOpen, b.endTagClose}),
              (std::array{11, 14, 13, 14}));
    EXPECT_EQ(b.nextSibling, 4);
    // c is record 4 and its only child d is record 5, so records follow start-tag order even
    // though d's end comes before c's.
    EXPECT_EQ(reader.Record(4).firstChild, 5);
    EXPECT_EQ(reader.Record(5).parent, 4);
}

TEST(XmlReader, GrowsItsRecordArrayForManySmallElements)
{
    // Far more elements than the text length alone would size the array for.
    const int count = 3000;
    QString xml = QStringLiteral("<r>");
    for (int k = 0; k < count; ++k)
        xml += QStringLiteral("<v>%1</v>").arg(k);
    xml += QStringLiteral("</r>");

    CXmlReader reader;
    ASSERT_TRUE(reader.LoadText(xml));
    // Each FindChild("v") resumes after the previous match, so the k-th call must reach the k-th
    // v, whose text is k in decimal.
    for (int k = 0; k < count; ++k) {
        ASSERT_TRUE(reader.FindChild(QStringLiteral("v"))) << k;
        ASSERT_EQ(reader.ChildText(), QString::number(k));
    }
    // After the last v the forward search has nothing left and fails.
    EXPECT_FALSE(reader.FindChild(QStringLiteral("v")));
}

struct TextCase {
    const char* what;
    const char* content; // placed as <r><v>content</v></r>
    const char* text;
};

class XmlChildText : public ::testing::TestWithParam<TextCase> {};

// Each content is wrapped as `<r><v>…</v></r>` and the decoded text of v compared with the
// expected one.
TEST_P(XmlChildText, IsTheContentDecoded)
{
    const TextCase& c = GetParam();
    CXmlReader reader;
    ASSERT_TRUE(reader.LoadText(QStringLiteral("<r><v>%1</v></r>").arg(QString::fromUtf8(c.content))))
        << c.what;
    ASSERT_TRUE(reader.FindChild(QStringLiteral("v")));
    EXPECT_EQ(reader.ChildText(), QString::fromUtf8(c.text)) << c.what;
}

// Only the five named entities and complete decimal or lower-case-x references are replaced:
// `&#x33;` becomes 3, while `&#X41;`, out-of-range or disallowed code points, the unterminated
// `&#65` and `&nbsp;` stay as written. Replaced text is not rescanned, so `&amp;lt;` gives `&lt;`.
// Comments and processing instructions are dropped, and the pieces around them join as plain text,
// so `&am<!-- -->p;` yields the literal `&amp;`. CDATA content is copied without decoding.
INSTANTIATE_TEST_SUITE_P(
    Content, XmlChildText,
    ::testing::Values(
        TextCase{"white space is kept", " 1.30 \n", " 1.30 \n"},
        TextCase{"nothing", "", ""},
        TextCase{"the five entities", "&lt;&amp;&gt;&apos;&quot;", "<&>'\""},
        TextCase{"decimal and hexadecimal character references", "&#49;.&#x33;0 &#xe9;&#X;&#x1F600;",
                 "1.30 \xc3\xa9&#X;\xf0\x9f\x98\x80"},
        TextCase{"references to characters XML does not allow, and other entities, stay as written",
                 "&#0;&#xD800;&#xFFFE;&#x110000;&#99999999999;&#X41;&#;&#x;&#65&nbsp;&",
                 "&#0;&#xD800;&#xFFFE;&#x110000;&#99999999999;&#X41;&#;&#x;&#65&nbsp;&"},
        TextCase{"the output is not rescanned", "&amp;lt;&amp;#49;", "&lt;&#49;"},
        TextCase{"an entity cut by the end of the content", "a&lt", "a&lt"},
        TextCase{"comments and processing instructions give no text", "1.<!-- was 1.25 -->3<?pi x ?>0", "1.30"},
        TextCase{"a comment may hold what looks like markup", "<!-- <b>&amp;</b> -->v", "v"},
        TextCase{"a reference is not made across a comment", "&am<!-- -->p;", "&amp;"},
        TextCase{"CDATA is literal, the text around it decoded", " \n<![CDATA[a<b &amp; ]]>&amp;tail",
                 " \na<b &amp; &tail"},
        TextCase{"an empty CDATA section", "<![CDATA[]]>", ""},
        TextCase{"CDATA after text", "x&amp;<![CDATA[y]]>", "x&y"},
        TextCase{"two CDATA sections", "<![CDATA[1.]]><![CDATA[30]]>", "1.30"}));

// A document and whether it carries a bracketed DOCTYPE internal subset.
struct SubsetCase {
    const char* xml;
    bool subset;
};

class XmlInternalSubset : public ::testing::TestWithParam<SubsetCase> {};

// The subset is passed over either way; whether it was there is for the caller to judge.
TEST_P(XmlInternalSubset, IsReportedAndStillPassedOver)
{
    const SubsetCase& c = GetParam();
    CXmlReader reader;
    ASSERT_TRUE(reader.LoadText(QString::fromUtf8(c.xml))) << c.xml;
    // Per the cases, only the '[' of a DOCTYPE counts: a '[' inside a SYSTEM literal, a comment or
    // a processing instruction does not.
    EXPECT_EQ(reader.HasInternalSubset(), c.subset) << c.xml;
    ASSERT_TRUE(reader.FindChild(QStringLiteral("v")));
    EXPECT_EQ(reader.ChildText(), QStringLiteral("1")) << c.xml;

    ASSERT_TRUE(reader.LoadText(QStringLiteral("<r/>")));
    EXPECT_FALSE(reader.HasInternalSubset()); // a later load starts over
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, XmlInternalSubset,
    ::testing::Values(SubsetCase{"<!DOCTYPE r [ <!ENTITY a \"x\"> <!ENTITY b \"&a;&a;\"> ]><r><v>1</v></r>", true},
                      SubsetCase{"<!DOCTYPE r[]><r><v>1</v></r>", true},
                      SubsetCase{"<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"r[1].dtd\"><r><v>1</v></r>", false},
                      SubsetCase{"<!-- [ --><?pi [ ?><r><v>1</v></r>", false},
                      SubsetCase{"<r><v>1</v></r>", false}));

// The empty element e and the mixed content of m, text around a child element, both give empty
// ChildText.
TEST(XmlReader, ElementsWithoutPlainTextGiveEmptyText)
{
    CXmlReader reader;
    ASSERT_TRUE(reader.LoadText(QStringLiteral("<r><e/><m>text<c>1</c>more</m></r>")));
    ASSERT_TRUE(reader.FindChild(QStringLiteral("e")));
    EXPECT_EQ(reader.ChildText(), QString());
    ASSERT_TRUE(reader.FindChild(QStringLiteral("m")));
    EXPECT_EQ(reader.ChildText(), QString());
}

TEST(XmlReader, FindChildOnlyMovesForward)
{
    CXmlReader reader;
    ASSERT_TRUE(reader.LoadText(QStringLiteral("<r><g><A>1</A><B>2</B><C>3</C><A>4</A></g></r>")));
    ASSERT_TRUE(reader.FindChild(QStringLiteral("g")));
    reader.EnterChild();
    ASSERT_TRUE(reader.FindChild(QStringLiteral("C")));
    EXPECT_EQ(reader.ChildText(), QStringLiteral("3"));
    // The search goes on after C: the second A, then nothing.
    ASSERT_TRUE(reader.FindChild(QStringLiteral("A")));
    EXPECT_EQ(reader.ChildText(), QStringLiteral("4"));
    // A failed FindChild must leave the child cursor where it was, so ChildText still reads the
    // second A.
    const int childBefore = reader.ChildPos();
    EXPECT_FALSE(reader.FindChild(QStringLiteral("A")));
    EXPECT_FALSE(reader.FindChild(QStringLiteral("B")));
    EXPECT_EQ(reader.ChildPos(), childBefore);
    EXPECT_EQ(reader.ChildText(), QStringLiteral("4"));

    // Rewind is the only way back to siblings already passed.
    reader.Rewind();
    ASSERT_TRUE(reader.FindChild(QStringLiteral("g")));
    reader.EnterChild();
    ASSERT_TRUE(reader.FindChild(QStringLiteral("A")));
    EXPECT_EQ(reader.ChildText(), QStringLiteral("1"));
    // An empty name takes the next child, whatever it is called.
    ASSERT_TRUE(reader.FindChild(QString()));
    EXPECT_EQ(reader.ChildText(), QStringLiteral("2"));
}

TEST(XmlReader, EnterChildWithoutCurrentElementDoesNothing)
{
    CXmlReader reader;
    ASSERT_TRUE(reader.LoadText(QStringLiteral("<r><a><b>1</b></a></r>")));
    reader.EnterChild();
    // Before any FindChild the cursor is all zeros, and EnterChild with no found child leaves it
    // so.
    EXPECT_EQ((std::array{reader.ParentPos(), reader.CurrentPos(), reader.ChildPos()}), (std::array{0, 0, 0}));
    ASSERT_TRUE(reader.FindChild(QStringLiteral("a")));
    // The first FindChild makes the root (record 1) current and the found a (record 2) the child.
    EXPECT_EQ((std::array{reader.ParentPos(), reader.CurrentPos(), reader.ChildPos()}), (std::array{0, 1, 2}));
}

// The element's name in the document, the name searched for, and whether the search must succeed.
struct NameCase {
    const char* element;
    const char* searched;
    bool found;
};

class XmlNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(XmlNames, MatchWholeNamesOnly)
{
    const NameCase& c = GetParam();
    CXmlReader reader;
    ASSERT_TRUE(reader.LoadText(QStringLiteral("<r><%1>v</%1></r>").arg(QString::fromUtf8(c.element))));
    EXPECT_EQ(reader.FindChild(QString::fromUtf8(c.searched)), c.found) << c.element << " / " << c.searched;
}

// Matching is case-sensitive and rejects prefixes either way; a searched name followed by a blank,
// '=', '/' or '[' still matches as if cut there, while a trailing '_' counts as part of the name
// and fails.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, XmlNames,
    ::testing::Values(NameCase{"Program_Version", "Program_Version", true},
                      NameCase{"Program_Version2", "Program_Version", false},
                      NameCase{"Program", "Program_Version", false},
                      NameCase{"program_version", "Program_Version", false},
                      NameCase{"Program_Version", "Program_Version extra", true},
                      NameCase{"Program_Version", "Program_Version=1", true},
                      NameCase{"Program_Version", "Program_Version/x", true},
                      NameCase{"Program_Version", "Program_Version[0]", true},
                      NameCase{"Program_Version", "Program_Version_", false}));

TEST(XmlReader, ALaterLoadStartsOver)
{
    CXmlReader reader;
    ASSERT_TRUE(reader.LoadText(QStringLiteral("<r><a>1</a><b>2</b></r>")));
    ASSERT_TRUE(reader.FindChild(QStringLiteral("b")));

    // A failed load also clears the tree of the earlier successful one, so its a is no longer
    // found.
    EXPECT_FALSE(reader.LoadText(QStringLiteral("<r><a>")));
    EXPECT_FALSE(reader.FindChild(QStringLiteral("a")));
    EXPECT_EQ(reader.ChildText(), QString());

    ASSERT_TRUE(reader.LoadText(QStringLiteral("<s><b>3</b></s>")));
    // The new tree holds only its own two elements, s and b; nothing of the first document
    // remains.
    EXPECT_EQ(reader.ElementCount(), 2);
    EXPECT_FALSE(reader.FindChild(QStringLiteral("a")));
    ASSERT_TRUE(reader.FindChild(QStringLiteral("b")));
    EXPECT_EQ(reader.ChildText(), QStringLiteral("3"));
}

} // namespace
