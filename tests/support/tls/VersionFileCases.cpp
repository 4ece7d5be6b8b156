/*
 * Builds the table of version-file cases and the servers that play one of them. Each case holds a
 * body, how it is served, and the expected outcome text, version and download URL. Readable,
 * Unusable and NotRead fill in the expectations for the three kinds of result, and the body
 * builders encode one PAD-style document in many encodings and forms. CCaseServers starts a
 * trusted TLS server that answers with the body, or that redirects to a second server, or that is
 * closed.
 */
#include "VersionFileCases.h"

#include "webcheck/VersionFetch.h"

#include <QStringEncoder>

#include <zlib.h>

namespace {

const char* const kOk = "ok";
const char* const kUnreachable = "unreachable";
const char* const kNotAVersionFile = "not a version file";
const char* const kTooLarge = "too large";

// The expected version when the file is never read, as against kUnusable for a file that is read
// but whose version cannot be used.
constexpr float kNotRead = -1.0f;
constexpr float kUnusable = 0.0f;

// The noise is the same on every run, so a failure can be repeated.
constexpr qsizetype kNoiseBytes = 4096;
constexpr quint32 kNoiseSeed = 20240611u;

QString Declaration(const char* encoding)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(QLatin1String(encoding));
}

// A PAD-layout file with the elements the check reads and one it does not.
QString Document(const QString& declaration, const QString& version, const QString& url = CaseDownloadUrl())
{
    return declaration + QStringLiteral("<XML_DIZ_INFO>\n"
                                        "  <Program_Info>\n"
                                        "    <Program_Name>Tarnwick</Program_Name>\n"
                                        "    <Program_Version>%1</Program_Version>\n"
                                        "  </Program_Info>\n"
                                        "  <Web_Info>\n"
                                        "    <Download_URLs>\n"
                                        "      <Primary_Download_URL>%2</Primary_Download_URL>\n"
                                        "    </Download_URLs>\n"
                                        "  </Web_Info>\n"
                                        "</XML_DIZ_INFO>\n")
                             .arg(version, url);
}

QString PlainDocument(const char* encoding = "UTF-8")
{
    return Document(Declaration(encoding), QStringLiteral("1.30"));
}

QByteArray Encode(const QString& text, QStringConverter::Encoding encoding)
{
    // The cases add the byte-order marks themselves, in front of the encoded text.
    QStringEncoder encoder(encoding, QStringEncoder::Flag::Stateless);
    return encoder.encode(text);
}

// Windows-1252 for the few characters these files use beyond ISO-8859-1.
QByteArray EncodeWindows1252(QString text)
{
    // The euro sign is moved to code 0x80 before toLatin1 writes each character as one byte, so it
    // comes out as its Windows-1252 byte.
    return text.replace(QChar(0x20AC), QChar(0x80)).toLatin1();
}

QByteArray Utf8Bom()
{
    return QByteArray("\xEF\xBB\xBF");
}

QByteArray Utf16LeBom()
{
    return QByteArray("\xFF\xFE", 2);
}

QByteArray Utf16BeBom()
{
    return QByteArray("\xFE\xFF", 2);
}

QByteArray Utf32LeBom()
{
    return QByteArray("\xFF\xFE\x00\x00", 4);
}

QByteArray Utf32BeBom()
{
    return QByteArray("\x00\x00\xFE\xFF", 4);
}

QByteArray Gzip(const QByteArray& bytes)
{
    constexpr int kGzipWindowBits = 15 + 16; // the largest window, with a gzip header and trailer
    constexpr int kMemoryLevel = 8;
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the output so the single Z_FINISH call can finish the stream; the array
    // is then cut to the bytes produced.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray Noise()
{
    QByteArray noise(kNoiseBytes, '\0');
    quint32 state = kNoiseSeed;
    for (char& byte : noise) {
        state = state * 1664525u + 1013904223u; // a linear congruential step
        // Each byte is the top eight bits of the state after its step.
        byte = static_cast<char>(state >> 24);
    }
    noise[0] = '\x9C'; // no byte-order mark by chance
    return noise;
}

// A readable file, padded after its root to one byte over the limit.
QByteArray OverTheLimit()
{
    QByteArray body = PlainDocument().toUtf8() + "<!--";
    const QByteArray end = "-->";
    // With limit L and a prefix of b bytes, the padding is L + 1 - b - 3 bytes, so the file is b +
    // (L + 1 - b - 3) + 3 = L + 1 bytes. The closed comment keeps it well-formed, so only its size
    // is wrong.
    body += QByteArray(kMaxVersionFileBytes + 1 - body.size() - end.size(), 'x');
    return body + end;
}

QString WithCrLf(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// An entity that uses another: expanded, such definitions grow without bound.
QString InternalSubsetDocument()
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<!DOCTYPE XML_DIZ_INFO [\n"
                          "  <!ENTITY v \"1.30\">\n"
                          "  <!ENTITY vv \"&v;&v;&v;&v;\">\n"
                          "]>\n") +
           Document(QString(), QStringLiteral("&vv;"));
}

SVersionFileCase Readable(const char* name, const QByteArray& body, const QByteArray& headers = QByteArray(),
                          const QString& url = CaseDownloadUrl())
{
    // A readable case expects "ok", the updater's version and the given URL.
    return {name, EServe::Body, body, headers, kOk, kCaseUpdaterVersion, url};
}

SVersionFileCase Unusable(const char* name, const QString& version)
{
    // The version element holds `version` in a well-formed UTF-8 file, and the expected version is
    // kUnusable.
    return {name, EServe::Body, Document(Declaration("UTF-8"), version).toUtf8(), {}, kNotAVersionFile,
            kUnusable, CaseDownloadUrl()};
}

SVersionFileCase NotRead(const char* name, const QByteArray& body, const char* outcome = kNotAVersionFile)
{
    // Nothing is read, so the version is kNotRead and there is no URL; the outcome defaults to
    // "not a version file".
    return {name, EServe::Body, body, {}, outcome, kNotRead, QString()};
}

} // namespace

QString CaseDownloadUrl()
{
    // The accented characters make each encoding carry characters outside ASCII.
    return QStringLiteral("https://www.orvane-raduvavivov.example/t\u00e9l\u00e9chargement/");
}

std::vector<SVersionFileCase> VersionFileCases()
{
    // euroUrl adds a euro sign, which Windows-1252 has and Latin-1 lacks.
    const QString euroUrl = CaseDownloadUrl() + QChar(0x20AC) + QLatin1Char('/');
    // The same URL with the accented character written as a decimal and as a hex character
    // reference. Both resolve to the default URL, so the UsAscii case expects that one.
    const QString asciiUrl = QStringLiteral("https://www.orvane-raduvavivov.example/t&#233;l&#xE9;chargement/");
    // In Latin-1 the default URL's accented character becomes a byte above 127, so the same bytes
    // fail both as US-ASCII and as UTF-8. Chopping one byte leaves a UTF-16 file of odd length. A
    // redirect to HTTPS is followed, while a redirect to plain HTTP is reported unreachable.
    return {
        // Each encoding, with and without a byte-order mark where it has one.
        Readable("Utf8", PlainDocument().toUtf8()),
        Readable("Utf8WithMark", Utf8Bom() + PlainDocument().toUtf8()),
        Readable("Utf8WithoutDeclaration", Document(QString(), QStringLiteral("1.30")).toUtf8()),
        Readable("Utf16LeWithMark", Utf16LeBom() + Encode(PlainDocument("UTF-16"), QStringConverter::Utf16LE)),
        Readable("Utf16BeWithMark", Utf16BeBom() + Encode(PlainDocument("UTF-16"), QStringConverter::Utf16BE)),
        Readable("Utf16LeWithoutMark", Encode(PlainDocument("UTF-16"), QStringConverter::Utf16LE)),
        Readable("Utf16BeWithoutMark", Encode(PlainDocument("UTF-16"), QStringConverter::Utf16BE)),
        Readable("Utf32LeWithMark", Utf32LeBom() + Encode(PlainDocument("UTF-32"), QStringConverter::Utf32LE)),
        Readable("Utf32BeWithMark", Utf32BeBom() + Encode(PlainDocument("UTF-32"), QStringConverter::Utf32BE)),
        Readable("Utf32LeWithoutMark", Encode(PlainDocument("UTF-32"), QStringConverter::Utf32LE)),
        Readable("Latin1", PlainDocument("ISO-8859-1").toLatin1()),
        Readable("Windows1252",
                 EncodeWindows1252(Document(Declaration("windows-1252"), QStringLiteral("1.30"), euroUrl)), {},
                 euroUrl),
        Readable("UsAscii", Document(Declaration("US-ASCII"), QStringLiteral("1.30"), asciiUrl).toLatin1()),
        // Bytes that are not text in the encoding they claim.
        NotRead("UsAsciiWithAByteAbove127", PlainDocument("US-ASCII").toLatin1()),
        NotRead("Utf8DeclaredLatin1Sent", PlainDocument("UTF-8").toLatin1()),
        NotRead("EncodingNotRead", PlainDocument("Shift_JIS").toLatin1()),
        NotRead("Utf16CutInACharacter", Utf16LeBom() + Encode(PlainDocument("UTF-16"), QStringConverter::Utf16LE).chopped(1)),
        NotRead("BinaryNoise", Noise()),
        // Line ends, escapes and markup inside the version.
        Readable("CrLf", WithCrLf(PlainDocument()).toUtf8()),
        Readable("CharacterReferences", Document(Declaration("UTF-8"), QStringLiteral("&#49;.&#x33;0")).toUtf8()),
        Readable("CommentInTheVersion", Document(Declaration("UTF-8"), QStringLiteral("1.<!-- was 1.25 -->30")).toUtf8()),
        Readable("ProcessingInstructionInTheVersion", Document(Declaration("UTF-8"), QStringLiteral("1.3<?tool x?>0")).toUtf8()),
        Readable("CdataVersion", Document(Declaration("UTF-8"), QStringLiteral("<![CDATA[1.30]]>")).toUtf8()),
        NotRead("InternalSubsetWithNestedEntity", InternalSubsetDocument().toUtf8()),
        // No usable version.
        Unusable("EmptyVersion", QString()),
        Unusable("VersionTen", QStringLiteral("10")),
        Unusable("Version2024", QStringLiteral("2024.1")),
        NotRead("OverTheLimit", OverTheLimit(), kTooLarge),
        // How the answer travels.
        Readable("Gzip", Gzip(PlainDocument().toUtf8()), "Content-Encoding: gzip\r\n"),
        {"RedirectToHttps", EServe::RedirectToHttps, PlainDocument().toUtf8(), {}, kOk, kCaseUpdaterVersion,
         CaseDownloadUrl()},
        {"RedirectToHttp", EServe::RedirectToHttp, PlainDocument().toUtf8(), {}, kUnreachable, kNotRead, QString()},
        {"NothingListening", EServe::NothingListening, {}, {}, kUnreachable, kNotRead, QString()},
    };
}

CCaseServers::CCaseServers(const SVersionFileCase& c, const CTestCertificateSet& certificates)
{
    const auto trusted = [&certificates] {
        auto server = std::make_unique<CTlsTestServer>(certificates.m_valid, certificates.m_serverKey);
        server->ListenLocally();
        return server;
    };
    m_first = trusted();
    const QByteArray answer = CTlsTestServer::HttpResponse("HTTP/1.1 200 OK", c.body, c.extraHeaders);
    switch (c.serve) {
    case EServe::Body:
        m_first->SetAnswer(answer);
        break;
    case EServe::RedirectToHttps:
    case EServe::RedirectToHttp:
        // The plain HTTP target has no certificate and is not yet listening. It must listen before
        // its Url is taken, or the Location would carry port 0.
        m_target = c.serve == EServe::RedirectToHttps ? trusted() : std::make_unique<CTlsTestServer>();
        if (c.serve == EServe::RedirectToHttp)
            m_target->ListenLocally();
        m_target->SetAnswer(answer);
        // The first server answers 302 with an empty body and a Location that points at the
        // target.
        m_first->SetAnswer(CTlsTestServer::HttpResponse(
            "HTTP/1.1 302 Found", "", "Location: " + m_target->Url("/moved/tarnwick.xml").toLatin1() + "\r\n"));
        break;
    case EServe::NothingListening:
        break;
    }
    m_url = m_first->Url("/pad/tarnwick.xml");
    // The URL is taken while the server still holds the port; the server then closes, so a
    // connection to it finds nothing.
    if (c.serve == EServe::NothingListening)
        m_first->close(); // the port was just free, so nothing else is there
}
