// Feeds arbitrary bytes through the version file's decoding to the XML reader and walks
// whatever tree it built with names taken from the same input. Any crash, hang, sanitizer
// report or broken invariant is a finding.
#include "webcheck/XmlEncoding.h"
#include "webcheck/XmlReader.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

// The input is split at the first two 0xFF bytes in a row: before them the document's bytes,
// after them a script of walk steps. Each step is one byte for the action, and the names are
// short runs of the remaining bytes. A single 0xFF stays in the document, where byte-order
// marks need it.
constexpr uint8_t kSplit[] = {0xFF, 0xFF};
constexpr size_t kMaxSteps = 256;
constexpr size_t kMaxNameBytes = 24;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

QString TakeName(const uint8_t*& pos, const uint8_t* end)
{
    if (pos == end)
        return QString();
    const size_t wanted = *pos % kMaxNameBytes;
    ++pos;
    const size_t length = std::min(wanted, static_cast<size_t>(end - pos));
    const QString name = QString::fromLatin1(reinterpret_cast<const char*>(pos), static_cast<qsizetype>(length));
    pos += length;
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    const uint8_t* split = std::search(data, end, std::begin(kSplit), std::end(kSplit));
    const QByteArrayView bytes(data, split - data);
    const SXmlDecoded decoded = DecodeXmlDocument(bytes);
    if (decoded.status == EXmlDecoding::Decoded) {
        Check(!decoded.text.contains(QChar(u'\0')));
        Check(decoded.text.size() <= bytes.size()); // no encoding read makes more units than bytes
    } else {
        Check(decoded.text.isEmpty());
        Check(decoded.declaredName.size() <= kMaxEncodingNameLength);
    }
    // What does not decode is still walked as bytes widened one for one, so the reader sees
    // every input.
    const QString text = decoded.status == EXmlDecoding::Decoded
                             ? decoded.text
                             : QString::fromLatin1(reinterpret_cast<const char*>(data), bytes.size());

    CXmlReader reader;
    const bool loaded = reader.LoadText(text);
    Check(loaded == (reader.ElementCount() > 0));
    Check(loaded || !reader.FindChild(QString()));
    reader.Rewind();

    const uint8_t* step = split == end ? end : split + std::size(kSplit);
    for (size_t n = 0; n < kMaxSteps && step < end; ++n) {
        const uint8_t action = *step++;
        switch (action % 4) {
        case 0:
            reader.Rewind();
            break;
        case 1: {
            const QString name = TakeName(step, end);
            const int childBefore = reader.ChildPos();
            if (reader.FindChild(name)) {
                Check(reader.ChildPos() > 0);
                Check(reader.Record(reader.ChildPos()).parent == reader.CurrentPos());
            } else {
                // A miss keeps the child, unless the search first had to select the root.
                Check(reader.ChildPos() == childBefore || reader.ChildPos() == 0);
            }
            break;
        }
        case 2:
            reader.EnterChild();
            break;
        default: {
            const QString value = reader.ChildText();
            Check(value.size() <= text.size());
            break;
        }
        }
        Check(reader.ChildPos() >= 0 && reader.ChildPos() <= reader.ElementCount());
        Check(reader.CurrentPos() >= 0 && reader.CurrentPos() <= reader.ElementCount());
    }
    return 0;
}
