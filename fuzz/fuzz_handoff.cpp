// libFuzzer target for the hand-off message the running instance reads from a peer.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "desktop/handoff_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const desktop::HandoffMessage m = desktop::readHandoffMessage(bytes);
    if (m.status != desktop::HandoffRead::Complete) return 0;
    if (m.text.contains(QChar(0))) std::abort();
    // What was read is what a second start sends for that text.
    const QByteArray again = desktop::frameHandoffMessage(m.text.toUtf8());
    if (!bytes.startsWith(again)) std::abort();
    const desktop::HandoffMessage twice = desktop::readHandoffMessage(again);
    if (twice.status != desktop::HandoffRead::Complete || twice.text != m.text) std::abort();
    return 0;
}
