#pragma once
// The hand-off's message: the length of the command line (4 bytes, most significant first),
// then its UTF-8 bytes. Read on the running instance's side from whatever a peer sent.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace desktop {

// Longest command line handed over, in bytes of UTF-8; a longer one is dropped.
inline constexpr qsizetype kMaxHandoffBytes = 64 * 1024;
inline constexpr qsizetype kHandoffHeaderBytes = 4;

QByteArray frameHandoffMessage(const QByteArray& text);

enum class HandoffRead {
    Incomplete,  // more bytes are needed
    Refused,     // not a command line: too long, not UTF-8, or holding a NUL
    Complete,
};

struct HandoffMessage {
    HandoffRead status = HandoffRead::Incomplete;
    QString text;  // when Complete
};

// Reads the message at the start of `bytes`; bytes after it are ignored.
HandoffMessage readHandoffMessage(QByteArrayView bytes);

}  // namespace desktop
