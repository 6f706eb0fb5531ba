#pragma once
// The built program run from a temporary folder of its own: the environment that gives it its
// own settings, cache and instance lock, no display and the chosen audio backend, and its main
// settings file there.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace fakes {

// `audio`: the BLENDWAVE_AUDIO backend, "sdl" for the test sound server (PULSE_SERVER).
inline QProcessEnvironment programEnvironment(const QString& folder, const QString& audio) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", folder + "/config");
    env.insert("XDG_CACHE_HOME", folder + "/cache");
    env.insert("XDG_RUNTIME_DIR", folder);  // its own instance lock and socket
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("BLENDWAVE_AUDIO", audio);
    return env;
}

// The settings folder the environment above names: folder/config/blendwave.
inline QString programSettingsFolder(const QString& folder) {
    return folder + "/config/blendwave";
}

// Writes `ini` as the main settings file (the file name users' settings have always had).
inline bool writeMainSettings(const QString& folder, const QByteArray& ini) {
    QDir().mkpath(programSettingsFolder(folder));
    QFile f(programSettingsFolder(folder) + "/Microsoft Visual Basic AddIns.ini");
    return f.open(QIODevice::WriteOnly) && f.write(ini) == ini.size();
}

// Starts the built program `exe` with `args` in `env`; whether it started.
inline bool startProgram(QProcess& program, const QString& exe, const QStringList& args,
                         const QProcessEnvironment& env) {
    program.setProcessEnvironment(env);
    program.start(exe, args);
    return program.waitForStarted();
}

}  // namespace fakes
