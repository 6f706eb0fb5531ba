#pragma once
// Paths of the files to delete when the program closes. Starts with two empty texts; nothing is
// ever taken out. Lives only in memory.
#include <QString>
#include <QStringList>

namespace library {

struct MarkedFiles {
    QStringList paths{QString(), QString()};
    void add(const QString& path) { paths << path; }
};

}  // namespace library
