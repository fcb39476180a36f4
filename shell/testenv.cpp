/*
 * Builds a throwaway world for the tests. Three host folders under root serve as drives c, d and
 * e, and the base folder gets its tables. XDG_DATA_HOME points the trash inside root until the
 * environment is destroyed. start() makes a fresh Modules over these fakes, and stop() stores
 * their values and drops them.
 */
#include "shell/testenv.h"

#include "platform/store/table.h"

#include <QDir>
#include <QFile>

namespace kv {
namespace {

// The folders are made first, so every drive letter maps to a host folder that exists.
DriveMap testDrives(const QString& home, const QString& second, const QString& third) {
    QDir().mkpath(home);
    QDir().mkpath(second);
    QDir().mkpath(third);
    DriveMap map;
    map.roots.insert(u'c', home);
    map.roots.insert(u'd', second);
    map.roots.insert(u'e', third);
    return map;
}

}  // namespace

TestEnv::TestEnv()
    : homeHost(root.filePath("home")), secondHost(root.filePath("second")), thirdHost(root.filePath("third")),
      fs(testDrives(homeHost, secondHost, thirdHost)) {
    QDir(homeHost).mkpath("Korvane");
    createTables(host(baseFolder));
    fs.setCurrentDir(baseFolder);
    connectMail = [home = homeHost] { return std::make_shared<RealMailServer>(home); };
    // Files moved to the trash stay in the test world.
    trashHost = root.filePath("data");
    // Whether the variable was set is kept apart from its value, so the destructor can unset it
    // instead of leaving it empty.
    previousDataHome_ = qgetenv("XDG_DATA_HOME");
    hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(trashHost));
}

TestEnv::~TestEnv() {
    if (hadDataHome_)
        qputenv("XDG_DATA_HOME", previousDataHome_);
    else
        qunsetenv("XDG_DATA_HOME");
}

Modules& TestEnv::start() {
    fs.setCurrentDir(baseFolder);
    // The program folder is the base folder's host path, which is where writeIni puts the ini
    // files.
    modules = std::make_unique<Modules>(Environment{fs, dialogs, shell, *wordServer, *excelServer,
                                                    *powerPointServer, printer, richText, connectMail,
                                                    host(baseFolder)});
    return *modules;
}

void TestEnv::stop() {
    modules->storeAll();
    modules.reset();
}

int TestEnv::rows(const QString& table) const {
    Table t(table);
    t.setDatabaseName(host(baseFolder));
    t.open();
    const int n = t.recordCount();
    t.close();
    return n;
}

}  // namespace kv
