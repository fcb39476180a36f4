/*
 * Reads and writes named values in one section of an ini file through QSettings, each name stored
 * under "section/name". The typed readers give their fallback when the key is absent, and intValue
 * also does so when the value is not a number. setValue only holds the value until save(), which
 * syncs the file and turns a failed write into kv::Error.
 */
#include "platform/core/inistore.h"

#include "platform/core/error.h"

namespace kv {

IniStore::IniStore(const QString& hostFile, const QString& section)
    : settings_(hostFile, QSettings::IniFormat), section_(section) {}

bool IniStore::contains(const QString& name) const {
    return settings_.contains(key(name));
}

QVariant IniStore::value(const QString& name) const {
    return settings_.value(key(name));
}

bool IniStore::boolValue(const QString& name, bool fallback) const {
    return contains(name) ? value(name).toBool() : fallback;
}

int IniStore::intValue(const QString& name, int fallback) const {
    if (!contains(name))
        return fallback;
    bool ok = false;
    // A stored "abc" fails toInt, so ok stays false and the fallback is returned.
    const int v = value(name).toInt(&ok);
    return ok ? v : fallback;
}

int IniStore::itemIndexValue(const QString& name, int itemCount, int fallback) const {
    const int v = intValue(name, fallback);
    // With itemCount 3, a stored 5 or -1 gives the fallback. The fallback itself is returned
    // unchecked.
    return v >= 0 && v < itemCount ? v : fallback;
}

QString IniStore::textValue(const QString& name, const QString& fallback) const {
    return contains(name) ? value(name).toString() : fallback;
}

void IniStore::setValue(const QString& name, const QVariant& v) {
    settings_.setValue(key(name), v);
}

void IniStore::save() {
    settings_.sync();
    if (settings_.status() != QSettings::NoError)
        throw Error(QStringLiteral("Cannot write the settings file %1").arg(settings_.fileName()));
}

}  // namespace kv
