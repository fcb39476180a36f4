// Bounded access to the containers Office documents come in: zip packages
// (OOXML, OpenDocument) through libzip, their XML parts through pugixml, and
// OLE2 compound files through libgsf. Every failure is an UnreadableDocument.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <cstdint>
#include <memory>

struct zip;
struct _GsfInfile;

namespace kv::office {

// The most bytes one part or stream may hold once decompressed, and the most a
// whole package may give out: these keep zip bombs from exhausting memory.
inline constexpr qint64 kMaxPartBytes = 256LL << 20;
inline constexpr qint64 kMaxPackageBytes = 1LL << 30;

// A zip package opened read-only. Part names are matched without regard to case,
// as the OOXML packaging rules say.
class ZipPackage {
public:
    // Throws UnreadableDocument when the file cannot be opened or is no zip
    // archive. `maxPartBytes` lowers the part limit, for tests.
    explicit ZipPackage(const QString& hostPath, qint64 maxPartBytes = kMaxPartBytes);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    const QString& path() const { return path_; }
    bool contains(const QString& part) const;

    // The decompressed bytes of `part`. Throws UnreadableDocument when it is
    // missing, damaged, encrypted or larger than the limits above.
    QByteArray read(const QString& part);

    // The part parsed as XML. Throws UnreadableDocument as read() does, and when
    // the XML is malformed. Whitespace-only text is kept (it can be real text).
    void readXml(const QString& part, pugi::xml_document& doc);

private:
    ::zip* zip_ = nullptr;
    QString path_;
    qint64 maxPartBytes_;
    qint64 given_ = 0;  // bytes handed out so far, against kMaxPackageBytes
};

// The part a relationship target names, resolved against the folder of the
// part that holds the relationship ("word/document.xml" and "media/a.png" give
// "word/media/a.png"; a target starting with "/" is taken from the root).
QString resolvePartName(const QString& sourcePart, const QString& target);

// The relationships of `sourcePart` (from its "_rels/<name>.rels" part) whose
// type ends with "/" + `typeSuffix`, as resolved part names in file order. An
// empty list when the package has no such relationships part.
QStringList relatedParts(ZipPackage& package, const QString& sourcePart, const QString& typeSuffix);

// The target of the relationship `id` of `sourcePart`, resolved; empty when missing.
QString relatedPart(ZipPackage& package, const QString& sourcePart, const QString& id);

// XML helpers that ignore namespace prefixes, since writers choose them freely.
const char* localName(const pugi::xml_node& node);
bool isNamed(const pugi::xml_node& node, const char* name);
pugi::xml_node childNamed(const pugi::xml_node& node, const char* name);
const char* attributeNamed(const pugi::xml_node& node, const char* name);
// The relationship id of an element: its prefixed "id" attribute (r:id),
// which elements may hold beside an unprefixed id of their own.
const char* relationshipIdOf(const pugi::xml_node& node);
// The first element named `name` at any depth below `node` (breadth first).
pugi::xml_node findDescendant(const pugi::xml_node& node, const char* name);

// How deep the readers follow nested XML elements; deeper content is ignored so
// that a hostile document cannot exhaust the stack.
inline constexpr int kMaxXmlDepth = 200;

// An OLE2 compound file opened read-only.
class Ole2File {
public:
    // Throws UnreadableDocument when the file cannot be opened or is no OLE2 file.
    explicit Ole2File(const QString& hostPath);
    ~Ole2File();
    Ole2File(const Ole2File&) = delete;
    Ole2File& operator=(const Ole2File&) = delete;

    bool hasStream(const char* name) const;
    // The bytes of the top-level stream `name`; throws UnreadableDocument when it
    // is missing, damaged or larger than kMaxPartBytes.
    QByteArray readStream(const char* name) const;

private:
    ::_GsfInfile* root_ = nullptr;
    QString path_;
};

}  // namespace kv::office
