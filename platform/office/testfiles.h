// Helpers of the office server tests: fixture paths, damaged copies of a
// fixture, and small zip packages written on the spot.
#pragma once

#include "platform/core/error.h"
#include "platform/testing/qtprint.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <ostream>
#include <utility>
#include <vector>


namespace kv::testing {

inline QString fixture(const QString& name) {
    return QStringLiteral(KV_OFFICE_TESTDATA "/") + name;
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

inline QString writeBytes(const QDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    return path;
}

// The ways a copy of a document gets damaged.
enum class Damage { Cut, Overwritten, Emptied };

inline const char* damageName(Damage damage) {
    switch (damage) {
    case Damage::Cut: return "cut";
    case Damage::Overwritten: return "overwritten";
    case Damage::Emptied: return "empty";
    }
    return "";
}

// A copy of `bytes`: cut to its first half, its middle three quarters
// overwritten with a repeating pattern, or nothing at all.
inline QByteArray damaged(QByteArray bytes, Damage damage) {
    switch (damage) {
    case Damage::Cut:
        return bytes.left(bytes.size() / 2);
    case Damage::Overwritten:
        for (qsizetype i = bytes.size() / 8; i < bytes.size() * 7 / 8; ++i)
            bytes[i] = char(0xA5 ^ (i & 0x3F));
        return bytes;
    case Damage::Emptied:
        return {};
    }
    return bytes;
}

// Writes a zip archive holding `parts` (name, content) deflated.
inline QString writeZip(const QDir& dir, const QString& name,
                        const std::vector<std::pair<QString, QByteArray>>& parts) {
    const QString path = dir.filePath(name);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    std::vector<QByteArray> kept;  // libzip reads the buffers when the archive closes
    kept.reserve(parts.size());
    for (const auto& [part, content] : parts) {
        kept.push_back(content);
        zip_source_t* source = zip_source_buffer(archive, kept.back().constData(),
                                                 zip_uint64_t(kept.back().size()), 0);
        EXPECT_GE(zip_file_add(archive, part.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

// Runs f and returns the kv::Error it throws, of type E; fails the test when
// it throws nothing or another type.
template <typename E = kv::Error>
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.message();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected error: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no error thrown";
    return {};
}

}  // namespace kv::testing
