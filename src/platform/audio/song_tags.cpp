/*
 * Reads a song's names, numbers, ReplayGain values and cover picture out of its tags with TagLib,
 * and can look for a cover image lying beside the song. A path and a block of bytes are each
 * wrapped in a stream that carries a name, and both then take the same way through tagsFrom. There
 * the text values of the different tag formats are gathered into one table under upper-case keys,
 * from which the fields are picked, while the picture is fetched separately according to the
 * container's type. Input that TagLib cannot handle gives nullopt; a single missing field is just
 * left empty, zero or unset.
 */
#include "platform/audio/song_tags.h"

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <unistd.h>

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/audio/regular_file.h"

namespace platform::audio {

namespace {

// A damaged or hostile file cannot make one song's names grow without end.
constexpr int kMaxValues = 32;
// Counted in QString's UTF-16 units and applied to keys as well as values.
constexpr int kMaxTextChars = 1024;

// to8Bit(true) asks for UTF-8, which is what fromStdString expects. The cut comes before the
// trimming, so blanks at the front count towards the limit.
QString text(const TagLib::String& s) {
    return QString::fromStdString(s.to8Bit(true)).left(kMaxTextChars).trimmed();
}

// TagLib writes what it finds wrong in a file to stderr; a damaged file is an ordinary case.
class QuietDebug : public TagLib::DebugListener {
  public:
    void printMessage(const TagLib::String&) override {}
};

// The listener is global to TagLib, which keeps the bare pointer: `quiet` is static so that it
// outlives every later parse, and call_once lets several threads arrive here together.
void silenceTagLib() {
    static QuietDebug quiet;
    static std::once_flag once;
    std::call_once(once, [] { TagLib::setDebugListener(&quiet); });
}

// A stream whose name TagLib reads for the format when the content does not tell it.
class NamedFileStream : public TagLib::FileStream {
  public:
    // Opened read-only, so nothing done through this stream can change the song. The name is kept
    // as a member because name() hands out a pointer into it.
    NamedFileStream(int fd, QByteArray name) : FileStream(fd, true), name_(std::move(name)) {}
    TagLib::FileName name() const override { return name_.constData(); }

  private:
    QByteArray name_;
};

// The same for bytes in memory: the name is only a hint for the format, and no file of that name
// is opened.
class NamedByteStream : public TagLib::ByteVectorStream {
  public:
    NamedByteStream(const TagLib::ByteVector& data, QByteArray name)
        : ByteVectorStream(data), name_(std::move(name)) {}
    TagLib::FileName name() const override { return name_.constData(); }

  private:
    QByteArray name_;
};

// Every value of the file's tags by upper-case key, TagLib's common names where it has them,
// the rest as the file spells them (ReplayGain in MP4's and ASF's own atoms).
using Values = QHash<QString, QStringList>;

// Upper-casing the key here lets tagsFrom look up one spelling, and values whose keys differ only
// in case join one list. Once a key has kMaxValues values, further ones are dropped.
void add(Values& v, const QString& key, const QString& value) {
    QStringList& list = v[key.toUpper()];
    if (!value.isEmpty() && list.size() < kMaxValues) list.push_back(value);
}

// Values add up and do not replace each other: what properties() gave for a key stays in front of
// what the format's own items add. This matters for title, album, numbers and gains, where only
// the first value is used.
Values valuesOf(TagLib::File& file) {
    Values v;
    const TagLib::PropertyMap props = file.properties();
    for (auto it = props.begin(); it != props.end(); ++it)
        for (const TagLib::String& s : it->second) add(v, text(it->first), text(s));
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file); mp4 && mp4->tag()) {
        // Free-form items lose this prefix, so "----:com.apple.iTunes:replaygain_track_gain" is
        // stored as REPLAYGAIN_TRACK_GAIN, the key tagsFrom asks for.
        const TagLib::String prefix("----:com.apple.iTunes:");
        const TagLib::MP4::ItemMap items = mp4->tag()->itemMap();
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->first.startsWith(prefix))
                for (const TagLib::String& s : it->second.toStringList())
                    add(v, text(it->first.substr(prefix.size())), text(s));
    }
    if (auto* asf = dynamic_cast<TagLib::ASF::File*>(&file); asf && asf->tag()) {
        // Only the text attributes are taken; numbers and pictures have other types and are passed
        // over.
        const TagLib::ASF::AttributeListMap& map = asf->tag()->attributeListMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            for (const TagLib::ASF::Attribute& a : it->second)
                if (a.type() == TagLib::ASF::Attribute::UnicodeType)
                    add(v, text(it->first), text(a.toString()));
    }
    return v;
}

// "3", "3/12", " 03 " -> 3; 0 for anything else.
int leadingNumber(const QStringList& values) {
    if (values.isEmpty()) return 0;
    // At most four digits, and only a slash may introduce more text: "12345" and "3 of 12" both
    // give 0. The caller cannot tell a missing number from a zero.
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d{1,4})(\\s*/.*)?$"));
    const QRegularExpressionMatch m = number.match(values.front());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Both bounds are inclusive. "+1.2 dB" loses its unit, then its plus sign, and gives 1.2; without
// `decibels` a unit makes the conversion fail.
std::optional<double> readBounded(const QString& raw, double low, double high, bool decibels) {
    QString t = raw.trimmed();
    if (decibels && t.endsWith(QLatin1String("db"), Qt::CaseInsensitive))
        t = t.chopped(2).trimmed();
    if (t.startsWith('+')) t = t.mid(1);
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < low || v > high) return std::nullopt;
    return v;
}

// The picture chosen: the front cover where one is marked, else the first image.
struct Pictures {
    QByteArray best;
    bool bestIsFront = false;
    // The first usable image is held until a front cover comes, and the first front cover then
    // stays. An image of unknown type is refused before `best` is touched, so a later picture can
    // still be chosen. The size is checked before the bytes are copied.
    void offer(const TagLib::ByteVector& data, bool front) {
        if (data.isEmpty() || static_cast<std::int64_t>(data.size()) > kMaxCoverBytes) return;
        if ((!best.isEmpty() && (bestIsFront || !front))) return;
        const QByteArray bytes(data.data(), static_cast<qsizetype>(data.size()));
        if (imageMimeOf(bytes).isEmpty()) return;
        best = bytes;
        bestIsFront = front;
    }
};

void offerId3(Pictures& p, TagLib::ID3v2::Tag* tag) {
    if (!tag) return;
    // The list holds base-class frames; the cast lets through only those that really are pictures.
    for (TagLib::ID3v2::Frame* f : tag->frameList("APIC"))
        if (auto* pic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f))
            p.offer(pic->picture(), pic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover);
}

void offerXiph(Pictures& p, TagLib::Ogg::XiphComment* tag) {
    if (!tag) return;
    for (TagLib::FLAC::Picture* pic : tag->pictureList())
        p.offer(pic->data(), pic->type() == TagLib::FLAC::Picture::FrontCover);
}

QByteArray coverOf(TagLib::File& file) {
    Pictures p;
    if (auto* f = dynamic_cast<TagLib::MPEG::File*>(&file)) {
        offerId3(p, f->ID3v2Tag());
    } else if (auto* f = dynamic_cast<TagLib::FLAC::File*>(&file)) {
        // FLAC may hold pictures in three places, offered in this order. A plain image in the
        // first still gives way to a marked front cover in the last.
        for (TagLib::FLAC::Picture* pic : f->pictureList())
            p.offer(pic->data(), pic->type() == TagLib::FLAC::Picture::FrontCover);
        offerXiph(p, f->xiphComment());
        offerId3(p, f->ID3v2Tag());
    } else if (auto* f = dynamic_cast<TagLib::Ogg::Vorbis::File*>(&file)) {
        offerXiph(p, f->tag());
    } else if (auto* f = dynamic_cast<TagLib::Ogg::Opus::File*>(&file)) {
        offerXiph(p, f->tag());
    } else if (auto* f = dynamic_cast<TagLib::Ogg::FLAC::File*>(&file)) {
        offerXiph(p, f->tag());
    } else if (auto* f = dynamic_cast<TagLib::MP4::File*>(&file)) {
        // These items do not say what they show, so each is offered as a front cover and the first
        // usable one is kept.
        if (f->tag() && f->tag()->contains("covr"))
            for (const TagLib::MP4::CoverArt& art : f->tag()->item("covr").toCoverArtList())
                p.offer(art.data(), true);
    } else if (auto* f = dynamic_cast<TagLib::ASF::File*>(&file)) {
        if (f->tag() && f->tag()->contains("WM/Picture"))
            for (const TagLib::ASF::Attribute& a : f->tag()->attribute("WM/Picture")) {
                const TagLib::ASF::Picture pic = a.toPicture();
                if (pic.isValid())
                    p.offer(pic.picture(), pic.type() == TagLib::ASF::Picture::FrontCover);
            }
    } else if (auto* f = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) {
        offerId3(p, f->ID3v2Tag());
    } else if (auto* f = dynamic_cast<TagLib::RIFF::AIFF::File*>(&file)) {
        offerId3(p, f->tag());
    } else if (auto* f = dynamic_cast<TagLib::WavPack::File*>(&file)) {
        // An APE binary item: the picture's file name, a zero byte, the picture.
        if (TagLib::APE::Tag* ape = f->APETag()) {
            const TagLib::APE::ItemListMap& items = ape->itemListMap();
            const auto it = items.find("COVER ART (FRONT)");
            if (it != items.end()) {
                const TagLib::ByteVector data = it->second.binaryData();
                // With "cover.jpg" in front, the zero is at 9 and the picture starts at 10.
                // Without a zero byte nothing is offered.
                const int zero = data.find('\0');
                if (zero >= 0) p.offer(data.mid(static_cast<unsigned>(zero) + 1), true);
            }
        }
    }
    return p.best;
}

// Leaves `stream` to the caller, who must keep it alive during the call. The result holds copies,
// so it outlasts both the stream and the TagLib objects.
std::optional<SongTags> tagsFrom(TagLib::IOStream* stream) {
    silenceTagLib();
    // The false skips the audio properties, which are not used here.
    const TagLib::FileRef ref(stream, false);
    TagLib::File* file = ref.file();
    // Raw AAC (ADTS) is no format of TagLib's, yet its ID3v2 tag is one.
    std::unique_ptr<TagLib::MPEG::File> adts;
    if (!file) {
        // The search for a format has moved the read position, so the look for the tag's mark goes
        // back to the start.
        stream->seek(0);
        if (stream->readBlock(3) == TagLib::ByteVector("ID3", 3)) {
            adts = std::make_unique<TagLib::MPEG::File>(
                stream, TagLib::ID3v2::FrameFactory::instance(), false);
            file = adts.get();
        }
    }
    if (!file || !file->isValid()) return std::nullopt;
    const Values v = valuesOf(*file);
    SongTags t;
    // A missing key gives an empty list, and value(0) of that an empty string: the title stays
    // empty, and the gains and peaks below become nullopt.
    t.title = v.value(QStringLiteral("TITLE")).value(0);
    t.artists = v.value(QStringLiteral("ARTIST"));
    t.album = v.value(QStringLiteral("ALBUM")).value(0);
    t.albumArtists = v.value(QStringLiteral("ALBUMARTIST"));
    // Other spellings, tried in this order and only while no album artist has been found.
    for (const char* other : {"ALBUM ARTIST", "ALBUM_ARTIST"})
        if (t.albumArtists.isEmpty()) t.albumArtists = v.value(QString::fromLatin1(other));
    t.trackNumber = leadingNumber(v.value(QStringLiteral("TRACKNUMBER")));
    t.discNumber = leadingNumber(v.value(QStringLiteral("DISCNUMBER")));
    t.trackGainDb = readGainDb(v.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")).value(0));
    t.trackPeak = readPeak(v.value(QStringLiteral("REPLAYGAIN_TRACK_PEAK")).value(0));
    t.albumGainDb = readGainDb(v.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")).value(0));
    t.albumPeak = readPeak(v.value(QStringLiteral("REPLAYGAIN_ALBUM_PEAK")).value(0));
    t.cover = coverOf(*file);
    // Empty exactly when there is no cover, because Pictures keeps only images this function
    // recognises.
    t.coverMime = imageMimeOf(t.cover);
    return t;
}

}  // namespace

std::optional<double> readGainDb(const QString& text) {
    return readBounded(text, -64, 64, true);
}

// A peak is a linear factor where 1.0 is full scale, so it has no unit and cannot be negative.
std::optional<double> readPeak(const QString& text) {
    return readBounded(text, 0, 64, false);
}

QString imageMimeOf(const QByteArray& b) {
    if (b.startsWith("\xFF\xD8\xFF")) return QStringLiteral("image/jpeg");
    if (b.startsWith("\x89PNG\r\n\x1A\n")) return QStringLiteral("image/png");
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a")) return QStringLiteral("image/gif");
    // RIFF is also the start of a WAV file; the four bytes after the size, at offset 8, tell WebP
    // apart.
    if (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return {};
}

// The order of names decides: cover.jpg, Cover.jpg and COVER.JPG come before any spelling of
// folder or front. At most nine looks are made, and none finds an image with another extension.
QString coverBeside(const QString& songPath) {
    const QString folder = QFileInfo(songPath).absolutePath() + '/';
    for (const char* latin : {"cover", "folder", "front"}) {
        const QString name = QString::fromLatin1(latin);
        // The usual spellings, one look each, without listing the folder.
        const QString capital = name.left(1).toUpper() + name.mid(1);
        for (const QString& n : {name + ".jpg", capital + ".jpg", name.toUpper() + ".JPG"}) {
            const QFileInfo f(folder + n);
            if (f.isFile()) return f.absoluteFilePath();
        }
    }
    return {};
}

std::optional<SongTags> readSongTags(const QString& path) {
    try {
        const RegularFile file(QFile::encodeName(path).toStdString());
        // TagLib's stream closes the descriptor it is given.
        const int fd = ::dup(file.fd());
        if (fd < 0) return std::nullopt;
        NamedFileStream stream(fd, QFile::encodeName(path));
        // A stream that failed to open has not taken over the descriptor, so it is closed by hand.
        if (!stream.isOpen()) {
            ::close(fd);
            return std::nullopt;
        }
        return tagsFrom(&stream);
    } catch (const std::exception&) {
        // A file that cannot be opened or read counts as one without tags, so callers have a
        // single case to handle.
        return std::nullopt;
    }
}

std::optional<SongTags> readSongTagsFromBytes(const QByteArray& bytes, const QString& name) {
    const TagLib::ByteVector data(bytes.constData(), static_cast<unsigned>(bytes.size()));
    NamedByteStream stream(data, QFile::encodeName(name));
    return tagsFrom(&stream);
}

}  // namespace platform::audio
