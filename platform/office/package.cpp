// Zip, XML and OLE2 access for the Office readers, with the size limits that
// keep damaged or hostile documents from exhausting memory.
#include "platform/office/package.h"

#include "platform/office/officeerror.h"

#include <QFile>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <zip.h>

#include <cstring>
#include <deque>

namespace kv::office {

ZipPackage::ZipPackage(const QString& hostPath, qint64 maxPartBytes)
    : path_(hostPath), maxPartBytes_(maxPartBytes) {
    int error = 0;
    // The path goes through QFile::encodeName so non-ASCII names reach the file system in its
    // local encoding. On failure `error` holds libzip's code, which is turned into a message
    // through a temporary zip_error_t that must be finalised before the throw.
    zip_ = zip_open(QFile::encodeName(hostPath).constData(), ZIP_RDONLY, &error);
    if (!zip_) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        const QString reason = QString::fromUtf8(zip_error_strerror(&details));
        zip_error_fini(&details);
        throw UnreadableDocument(hostPath, QStringLiteral("not a readable zip package (%1)").arg(reason));
    }
}

// zip_discard closes the archive without writing anything back. zip_ is never null here, because
// the constructor throws instead of leaving it so.
ZipPackage::~ZipPackage() { zip_discard(zip_); }

bool ZipPackage::contains(const QString& part) const {
    // ZIP_FL_NOCASE makes the match case-insensitive, so "Word/Document.xml" finds
    // "word/document.xml"; a negative index means absent.
    return zip_name_locate(zip_, part.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

QByteArray ZipPackage::read(const QString& part) {
    const zip_int64_t index = zip_name_locate(zip_, part.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        throw UnreadableDocument(path_, QStringLiteral("the part %1 is missing").arg(part));
    zip_file_t* file = zip_fopen_index(zip_, zip_uint64_t(index), 0);
    if (!file)
        throw UnreadableDocument(path_, QStringLiteral("the part %1 cannot be opened (%2)")
                                            .arg(part, QString::fromUtf8(zip_strerror(zip_))));
    // The sizes in the archive's directory may lie, so the limits are checked
    // against the bytes actually inflated.
    QByteArray data;
    // Inflation goes in 64 KiB chunks, and the limits are checked after each one, so at most one
    // chunk beyond a limit is held before the throw.
    char buffer[65536];
    zip_int64_t got = 0;
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) {
        data.append(buffer, qsizetype(got));
        // Two limits apply: this part alone beyond maxPartBytes_, or this part plus everything
        // handed out before beyond kMaxPackageBytes. With the defaults, after 900 MiB has been
        // given out, a part fails once it passes 124 MiB, although that is well under the 256 MiB
        // part limit.
        if (data.size() > maxPartBytes_ || given_ + data.size() > kMaxPackageBytes) {
            // The open part must be closed here, since the throw skips the zip_fclose below.
            zip_fclose(file);
            throw UnreadableDocument(path_, QStringLiteral("the part %1 is too large").arg(part));
        }
    }
    // The message belongs to `file`, so it is copied before zip_fclose frees it. A negative count
    // is a read error; zero is the normal end.
    const QString failure = got < 0 ? QString::fromUtf8(zip_file_strerror(file)) : QString();
    zip_fclose(file);
    if (got < 0)
        throw UnreadableDocument(path_, QStringLiteral("the part %1 is damaged (%2)").arg(part, failure));
    // Only parts read in full count toward the package total. Every call counts, so re-reading the
    // same part (as relatedParts does with a .rels part) adds its size again.
    given_ += data.size();
    return data;
}

void ZipPackage::readXml(const QString& part, pugi::xml_document& doc) {
    const QByteArray xml = read(part);
    const pugi::xml_parse_result result =
        doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result)
        throw UnreadableDocument(path_, QStringLiteral("the part %1 is not well-formed XML (%2)")
                                            .arg(part, QString::fromUtf8(result.description())));
}

// A relative target starts from sourcePart's folder. With source "ppt/slides/slide1.xml" and
// target "../media/a.png", the parts go [ppt, slides] → [ppt] → [ppt, media, a.png], giving
// "ppt/media/a.png". A source with no slash starts from the root.
QString resolvePartName(const QString& sourcePart, const QString& target) {
    QStringList parts;
    if (!target.startsWith(u'/')) {
        parts = sourcePart.split(u'/');
        parts.removeLast();
    }
    for (const QString& step : target.split(u'/', Qt::SkipEmptyParts)) {
        if (step == QLatin1String("..")) {
            // Surplus ".." steps stop at the root, so "../../x" from "a/b.xml" gives "x"; the
            // result never climbs above the package.
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (step != QLatin1String("."))
            parts.append(step);
    }
    return parts.join(u'/');
}

namespace {

// "word/document.xml" gives "word/_rels/document.xml.rels". With no slash, lastIndexOf is -1, so
// "document.xml" gives "_rels/document.xml.rels", and "" gives "_rels/.rels".
QString relationshipsPart(const QString& sourcePart) {
    const qsizetype slash = sourcePart.lastIndexOf(u'/');
    return sourcePart.left(slash + 1) + QStringLiteral("_rels/") + sourcePart.mid(slash + 1) +
           QStringLiteral(".rels");
}

}  // namespace

QStringList relatedParts(ZipPackage& package, const QString& sourcePart, const QString& typeSuffix) {
    const QString rels = relationshipsPart(sourcePart);
    QStringList found;
    if (!package.contains(rels))
        return found;
    pugi::xml_document doc;
    package.readXml(rels, doc);
    // The leading slash means a type must end in a whole last segment, so the suffix "image" does
    // not match a type ending in "ximage".
    const QString suffix = u'/' + typeSuffix;
    for (pugi::xml_node rel : childNamed(doc, "Relationships").children()) {
        // External targets are URIs outside the package, so they are skipped rather than resolved
        // as parts.
        if (!isNamed(rel, "Relationship") || QLatin1String(attributeNamed(rel, "TargetMode")) == "External")
            continue;
        if (QString::fromUtf8(attributeNamed(rel, "Type")).endsWith(suffix))
            found.append(resolvePartName(sourcePart, QString::fromUtf8(attributeNamed(rel, "Target"))));
    }
    return found;
}

QString relatedPart(ZipPackage& package, const QString& sourcePart, const QString& id) {
    const QString rels = relationshipsPart(sourcePart);
    // An empty id or a missing .rels part gives an empty name without reading anything.
    if (id.isEmpty() || !package.contains(rels))
        return {};
    pugi::xml_document doc;
    package.readXml(rels, doc);
    // The first relationship with the matching Id wins. A missing root gives a null node whose
    // children() is empty, so the loop simply does not run.
    for (pugi::xml_node rel : childNamed(doc, "Relationships").children()) {
        if (isNamed(rel, "Relationship") && QString::fromUtf8(attributeNamed(rel, "Id")) == id)
            return resolvePartName(sourcePart, QString::fromUtf8(attributeNamed(rel, "Target")));
    }
    return {};
}

// The result points into the node's own name, so it lives as long as the document does.
const char* localName(const pugi::xml_node& node) {
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isNamed(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(localName(node), name) == 0;
}

pugi::xml_node childNamed(const pugi::xml_node& node, const char* name) {
    for (pugi::xml_node child : node.children())
        if (isNamed(child, name))
            return child;
    return {};
}

// The prefix is ignored, so "r:id" and "id" both match "id", and the first in attribute order
// wins. It returns "" rather than null when absent, so callers may pass the result straight on.
const char* attributeNamed(const pugi::xml_node& node, const char* name) {
    for (pugi::xml_attribute attribute : node.attributes()) {
        const char* full = attribute.name();
        const char* colon = std::strchr(full, ':');
        if (std::strcmp(colon ? colon + 1 : full, name) == 0)
            return attribute.value();
    }
    return "";
}

// Only prefixed "id" attributes count; an unprefixed "id" is passed over.
const char* relationshipIdOf(const pugi::xml_node& node) {
    for (pugi::xml_attribute attribute : node.attributes()) {
        const char* colon = std::strchr(attribute.name(), ':');
        if (colon && std::strcmp(colon + 1, "id") == 0)
            return attribute.value();
    }
    return "";
}

pugi::xml_node findDescendant(const pugi::xml_node& node, const char* name) {
    // The walk is an iterative queue, so nesting uses no stack. Each entry carries its depth below
    // `node`, which is depth 0; non-element children are never queued.
    std::deque<std::pair<pugi::xml_node, int>> queue{{node, 0}};
    while (!queue.empty()) {
        auto [current, depth] = queue.front();
        queue.pop_front();
        // A node at kMaxXmlDepth is dequeued but not expanded. Its children are never checked, so
        // matches are found at most 200 levels below `node`.
        if (depth >= kMaxXmlDepth)
            continue;
        for (pugi::xml_node child : current.children()) {
            if (isNamed(child, name))
                return child;
            if (child.type() == pugi::node_element)
                queue.emplace_back(child, depth + 1);
        }
    }
    return {};
}

Ole2File::Ole2File(const QString& hostPath) : path_(hostPath) {
    // gsf_init runs once per process, on the first Ole2File, through the initialisation of a
    // function-local static.
    static const bool initialised = (gsf_init(), true);
    (void)initialised;
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(QFile::encodeName(hostPath).constData(), &error);
    if (!input) {
        const QString reason = QString::fromUtf8(error ? error->message : "cannot open");
        g_clear_error(&error);
        throw UnreadableDocument(hostPath, reason);
    }
    root_ = gsf_infile_msole_new(input, &error);
    // The OLE2 reader keeps its own reference to the input, so this one is dropped on success and
    // failure alike.
    g_object_unref(input);
    if (!root_) {
        const QString reason = QString::fromUtf8(error ? error->message : "damaged");
        g_clear_error(&error);
        throw UnreadableDocument(hostPath, QStringLiteral("not a readable OLE2 file (%1)").arg(reason));
    }
}

Ole2File::~Ole2File() { g_object_unref(root_); }

bool Ole2File::hasStream(const char* name) const {
    // The lookup covers top-level children only and returns a new reference, which is released at
    // once.
    GsfInput* child = gsf_infile_child_by_name(root_, name);
    if (child)
        g_object_unref(child);
    return child != nullptr;
}

QByteArray Ole2File::readStream(const char* name) const {
    GsfInput* child = gsf_infile_child_by_name(root_, name);
    if (!child)
        throw UnreadableDocument(path_, QStringLiteral("the stream %1 is missing").arg(QLatin1String(name)));
    const gsf_off_t size = gsf_input_size(child);
    // The stream's stated size is checked before anything is allocated. This limit is per stream;
    // OLE2 reads keep no package total.
    if (size < 0 || size > kMaxPartBytes) {
        g_object_unref(child);
        throw UnreadableDocument(path_, QStringLiteral("the stream %1 is too large").arg(QLatin1String(name)));
    }
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    // A zero-size stream skips the read and yields an empty array.
    const bool ok = size == 0 || gsf_input_read(child, size_t(size), reinterpret_cast<guint8*>(data.data()));
    g_object_unref(child);
    if (!ok)
        throw UnreadableDocument(path_, QStringLiteral("the stream %1 is damaged").arg(QLatin1String(name)));
    return data;
}

}  // namespace kv::office
