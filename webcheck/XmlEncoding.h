#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The bytes of an XML document turned into text, once and as a whole. The encoding is the one
// a byte-order mark gives (UTF-8, UTF-16 or UTF-32 in either byte order); without one, the one
// the XML declaration names; without a declaration that names one, UTF-8. A UTF-16 or UTF-32
// document without a mark is recognised by its declaration's "<?" in that width, as XML
// prescribes, and read in that width.
enum class EXmlDecoding {
    Decoded,
    UnknownEncoding, // the declaration names an encoding that is not read
    Undecodable,     // the bytes are not text in their encoding, or not text at all
};

// The encodings read, under the names the results give them.
enum class EXmlEncoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Latin1, Windows1252, Ascii };

struct SXmlDecoded {
    EXmlDecoding status = EXmlDecoding::Undecodable;
    EXmlEncoding encoding = EXmlEncoding::Utf8; // what the bytes were read as (Decoded, Undecodable)
    QString declaredName; // UnknownEncoding: the name as the declaration writes it, cut short
    QString text;         // Decoded: the whole document, the byte-order mark left out
};

// An encoding name longer than this is no name of ours; only this much of it is kept to say so.
inline constexpr qsizetype kMaxEncodingNameLength = 40;

SXmlDecoded DecodeXmlDocument(QByteArrayView bytes);

// The name an encoding has in the results: "UTF-8", "UTF-16LE", ..., "Windows-1252".
QString EncodingName(EXmlEncoding encoding);

// The encoding a declaration names ("utf-8", "latin1", "cp1252", "US-ASCII", ...: the usual
// registered names and aliases, in any letter case), or false when it is none of the read ones.
// "UTF-16" and "UTF-32" without a byte order give their little-endian form.
bool EncodingForName(QByteArrayView name, EXmlEncoding& encoding);

// Windows-1252 to text. False for the five bytes the code page leaves undefined.
bool DecodeWindows1252(QByteArrayView bytes, QString& text);
