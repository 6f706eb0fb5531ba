/*
 * Gives tests a folder that QTemporaryDir deletes with the object, and helpers that fill it and
 * read files back.
 */
#pragma once
// Files in a temporary folder for the library tests.
#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testutil {

class TempFolder {
  public:
    TempFolder() { EXPECT_TRUE(dir_.isValid()); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QString write(const QString& name, const QByteArray& bytes) const {
        const QString p = file(name);
        // Creates missing parent folders, so a name may contain subfolders.
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << p.toStdString();
        // The file is closed when f goes out of scope, so the bytes are written out before the
        // caller uses the path.
        f.write(bytes);
        return p;
    }
    void touch(const QStringList& names) const {
        for (const QString& n : names) write(n, {});
    }

  private:
    QTemporaryDir dir_;
};

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    // The marker tells a file that can't be opened from an empty one.
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

}  // namespace testutil
