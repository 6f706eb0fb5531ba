/*
 * Puts a command line behind its length and parses it back from a buffer that may hold only part
 * of it; the parser keeps nothing between calls, so it can be rerun as the buffer grows.
 */
#include "desktop/handoff_message.h"

#include <QStringDecoder>

namespace desktop {

QByteArray frameHandoffMessage(const QByteArray& text) {
    const auto n = static_cast<quint32>(text.size());
    QByteArray out;
    out.append(static_cast<char>(n >> 24)).append(static_cast<char>(n >> 16));
    out.append(static_cast<char>(n >> 8)).append(static_cast<char>(n));
    return out + text;
}

HandoffMessage readHandoffMessage(QByteArrayView bytes) {
    if (bytes.size() < kHandoffHeaderBytes) return {};
    // Going through unsigned char keeps a byte such as 0x80 from being sign-extended over the
    // higher bytes.
    auto b = [&](int i) { return static_cast<quint32>(static_cast<unsigned char>(bytes[i])); };
    const quint32 length = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    // Judged from the header alone, so an oversized message is refused before its body arrives.
    if (length > kMaxHandoffBytes) return {HandoffRead::Refused, {}};
    if (static_cast<quint64>(bytes.size()) < kHandoffHeaderBytes + quint64{length}) return {};
    const QByteArrayView body = bytes.sliced(kHandoffHeaderBytes, length);
    if (body.contains('\0')) return {HandoffRead::Refused, {}};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (utf8.hasError()) return {HandoffRead::Refused, {}};
    return {HandoffRead::Complete, std::move(text)};
}

}  // namespace desktop
