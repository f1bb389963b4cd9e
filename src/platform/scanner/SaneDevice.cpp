/*
 * Turns SANE's C interface into counted library sessions, plain option records and finished
 * images. A session must have initialised the library before devices are listed or opened, and it
 * has to outlive them. Options are looked up by name afresh on each call, and values are converted
 * between SANE words and ordinary numbers on the way. A page is started first and then read frame
 * by frame into one image; a flag shared by starting, reading and cancelling records that a
 * started frame has not been read yet.
 */
#include "platform/scanner/SaneDevice.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QMutex>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// Held across sane_init and sane_exit too, so a second session cannot see the raised count before
// the result of the first initialisation is stored.
QMutex gSessionLock;
// Counts the living sessions, those whose initialisation failed included, so that each destructor
// has one increment to undo.
int gSessionCount = 0;
// The first session's result, copied by those that join it. After a failure sane_init is not tried
// again until the count has gone back to 0.
bool gSessionOk = false;

// A page larger than this is refused: a source reporting absurd sizes must not take the memory.
constexpr qint64 kMaxPageBytes = qint64(1) << 30;

// The class keeps its handle as void*, which spares its header the SANE includes; the cast back is
// made here.
SANE_Handle H(void* handle) {
    return static_cast<SANE_Handle>(handle);
}

QString Text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// Copies names and constraints out of the descriptor, so the record stays usable when the backend
// later changes its own. A type without a case here becomes Group.
TSaneOption Describe(const SANE_Option_Descriptor& d) {
    TSaneOption o;
    o.Name = Text(d.name);
    o.Title = Text(d.title);
    switch (d.type) {
    case SANE_TYPE_BOOL:
        o.Type = TSaneOption::Bool;
        break;
    case SANE_TYPE_INT:
        o.Type = TSaneOption::Int;
        break;
    case SANE_TYPE_FIXED:
        o.Type = TSaneOption::Fixed;
        break;
    case SANE_TYPE_STRING:
        o.Type = TSaneOption::String;
        break;
    case SANE_TYPE_BUTTON:
        o.Type = TSaneOption::Button;
        break;
    default:
        o.Type = TSaneOption::Group;
        break;
    }
    o.Active = SANE_OPTION_IS_ACTIVE(d.cap);
    o.Settable = SANE_OPTION_IS_SETTABLE(d.cap);
    const bool fixed = d.type == SANE_TYPE_FIXED;
    // SANE_Fixed has 16 fractional bits, so the word 19660800 becomes 300.0. Constraints of fixed
    // options use the same form, which is why list and range values all pass through here.
    auto number = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
    if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST && d.constraint.string_list) {
        // The list ends with a null pointer and carries no count.
        for (const SANE_String_Const* s = d.constraint.string_list; *s; ++s) {
            o.Strings << Text(*s);
        }
    } else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list) {
        // The first word is the count and the values follow it: {3, 75, 150, 300} gives 75, 150
        // and 300. The bound of 4096 limits the loop when the count is absurd.
        const SANE_Word count = d.constraint.word_list[0];
        for (SANE_Word i = 1; i <= count && i < 4096; ++i) {
            o.Numbers << number(d.constraint.word_list[i]);
        }
    } else if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) {
        o.HasRange = true;
        o.Min = number(d.constraint.range->min);
        o.Max = number(d.constraint.range->max);
        o.Quant = number(d.constraint.range->quant);
    }
    return o;
}

// Works in the converted units of TSaneOption, not in raw SANE words. A list takes precedence over
// a range, and without either the value passes unchanged.
double Constrain(const TSaneOption& o, double v) {
    if (!o.Numbers.isEmpty()) {
        double best = o.Numbers.front();
        for (double n : o.Numbers) {
            // The strict comparison keeps the earlier of two equally near values: 225 with the
            // list 150, 300 gives 150.
            if (std::abs(n - v) < std::abs(best - v)) {
                best = n;
            }
        }
        return best;
    }
    if (o.HasRange) {
        v = std::clamp(v, o.Min, o.Max);
        // Steps are counted from Min, not from zero: with Min 50 and Quant 25, 110 is 2.4 steps
        // up, rounds to 2 and becomes 100. A Quant of 0 means there is no step, and the test also
        // avoids dividing by it.
        if (o.Quant > 0) {
            v = o.Min + std::round((v - o.Min) / o.Quant) * o.Quant;
        }
    }
    return v;
}

} // namespace

TSaneSession::TSaneSession() {
    QMutexLocker lock(&gSessionLock);
    if (gSessionCount++ == 0) {
        SANE_Int version = 0;
        // The null callback means that no user name or password can be supplied to devices that
        // ask for one.
        gSessionOk = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    FOk = gSessionOk;
}

TSaneSession::~TSaneSession() {
    QMutexLocker lock(&gSessionLock);
    // sane_exit runs only for the last session and only after a successful sane_init. Devices must
    // be destroyed before that, because their destructor still calls SANE.
    if (--gSessionCount == 0 && gSessionOk) {
        sane_exit();
        gSessionOk = false;
    }
}

QList<TSaneDeviceName> SaneDevices() {
    QList<TSaneDeviceName> result;
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones. SANE owns the returned array, so
    // its texts are copied out; a failed query looks the same as having no devices.
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) {
        return result;
    }
    for (int i = 0; list[i] && i < 1024; ++i) {
        result.append({Text(list[i]->name), Text(list[i]->vendor), Text(list[i]->model)});
    }
    return result;
}

// When this throws, the destructor does not run, and there is no open handle to release.
TSaneDevice::TSaneDevice(const QString& name) : FName(name) {
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_open(name.toUtf8().constData(), &handle);
    if (status != SANE_STATUS_GOOD) {
        throw std::runtime_error("Unable to open scanner " + name.toStdString() + ": " +
                                 sane_strstatus(status));
    }
    FHandle = handle;
}

TSaneDevice::~TSaneDevice() {
    if (FHandle) {
        // Runs whether or not a page is pending, so that a page started but not read has ended
        // before the handle is closed.
        Cancel();
        sane_close(H(FHandle));
    }
}

QList<TSaneOption> TSaneDevice::Options() const {
    QList<TSaneOption> result;
    SANE_Int count = 0;
    // Option 0 holds the number of options, itself included: a count of 5 means that options 1 to
    // 4 are the real ones.
    if (sane_control_option(H(FHandle), 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) {
        return result;
    }
    for (SANE_Int i = 1; i < count && i < 4096; ++i) {
        // A missing descriptor is skipped, so a position in the result is not a SANE option
        // number; IndexOf finds that number.
        if (const SANE_Option_Descriptor* d = sane_get_option_descriptor(H(FHandle), i)) {
            result << Describe(*d);
        }
    }
    return result;
}

// Searches the live descriptors each time, since setting one option can change others. Gives -1
// both for an unknown name and when the option count cannot be read.
int TSaneDevice::IndexOf(const QString& name) const {
    SANE_Int count = 0;
    if (sane_control_option(H(FHandle), 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) {
        return -1;
    }
    const QByteArray wanted = name.toUtf8();
    for (SANE_Int i = 1; i < count && i < 4096; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(H(FHandle), i);
        if (d && d->name && wanted == d->name) {
            return i;
        }
    }
    return -1;
}

std::optional<TSaneOption> TSaneDevice::Option(const QString& name) const {
    const int i = IndexOf(name);
    if (i < 0) {
        return std::nullopt;
    }
    // IndexOf has just seen a descriptor at this number, so the pointer is not tested again.
    return Describe(*sane_get_option_descriptor(H(FHandle), i));
}

// An invalid QVariant stands for a missing, inactive, valueless or unreadable option. Converted to
// a number it is 0, to a text it is empty, and callers rely on that.
QVariant TSaneDevice::Value(const QString& name) const {
    const int i = IndexOf(name);
    if (i < 0) {
        return {};
    }
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(H(FHandle), i);
    if (!SANE_OPTION_IS_ACTIVE(d->cap) || d->size <= 0 || d->type == SANE_TYPE_BUTTON ||
        d->type == SANE_TYPE_GROUP) {
        return {};
    }
    // The extra zero byte ends a text that fills its whole size without a terminator.
    QByteArray buffer(d->size + 1, '\0');
    if (sane_control_option(H(FHandle), i, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) !=
        SANE_STATUS_GOOD) {
        return {};
    }
    SANE_Word word = 0;
    std::memcpy(&word, buffer.constData(), sizeof word);
    switch (d->type) {
    case SANE_TYPE_STRING:
        return QString::fromUtf8(buffer.constData());
    case SANE_TYPE_BOOL:
        return word != 0;
    case SANE_TYPE_FIXED:
        return SANE_UNFIX(word);
    default:
        // Integers come back as double, like the constraint numbers. Of an option with several
        // words, only the first is returned.
        return double(word);
    }
}

// True means that SANE accepted the call, not that it kept the exact value: the info flags are
// dropped, so a caller that needs the value in force must read it again.
bool TSaneDevice::SetValue(const QString& name, const QVariant& value) {
    const int i = IndexOf(name);
    if (i < 0) {
        return false;
    }
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(H(FHandle), i);
    if (!SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap)) {
        return false;
    }
    SANE_Int info = 0;
    if (d->type == SANE_TYPE_STRING) {
        QByteArray text = value.toString().toUtf8();
        // The size is in bytes and includes the terminating zero: a size of 10 takes at most 9
        // bytes of UTF-8. A longer text is refused rather than cut.
        if (text.size() >= d->size) {
            return false;
        }
        // Filled up to the full size because the backend may write the text it settled on back
        // into this buffer.
        text.resize(d->size, '\0');
        return sane_control_option(H(FHandle), i, SANE_ACTION_SET_VALUE, text.data(), &info) ==
               SANE_STATUS_GOOD;
    }
    if (d->size != sizeof(SANE_Word)) {
        // Vector options (gamma tables) are not set through here.
        return false;
    }
    // Described again at each call, so the number is fitted to the constraint as it is now and not
    // to one from an earlier snapshot.
    const TSaneOption o = Describe(*d);
    SANE_Word word = 0;
    if (d->type == SANE_TYPE_BOOL) {
        word = value.toBool() ? SANE_TRUE : SANE_FALSE;
    } else if (d->type == SANE_TYPE_FIXED) {
        word = SANE_FIX(Constrain(o, value.toDouble()));
    } else if (d->type == SANE_TYPE_INT) {
        // Fitted first and rounded afterwards, so the comparison with listed values uses the
        // number as it was given.
        word = SANE_Word(std::lround(Constrain(o, value.toDouble())));
    } else {
        return false;
    }
    return sane_control_option(H(FHandle), i, SANE_ACTION_SET_VALUE, &word, &info) == SANE_STATUS_GOOD;
}

// Judged by the wording of the current source, as in "ADF Duplex". A device without a source
// option yields an empty text and counts as having no feeder.
bool TSaneDevice::IsFeeder() const {
    const QString source = Value(QStringLiteral(SANE_NAME_SCAN_SOURCE)).toString();
    return source.contains(QLatin1String("ADF"), Qt::CaseInsensitive) ||
           source.contains(QLatin1String("Feeder"), Qt::CaseInsensitive) ||
           source.contains(QLatin1String("Duplex"), Qt::CaseInsensitive);
}

// Searches the copied list without calling the device, so a window may use it while another thread
// owns the scanner.
std::optional<TSaneOption> TScanOptions::Option(const QString& name) const {
    for (const TSaneOption& o : Options) {
        if (o.Name == name) {
            return o;
        }
    }
    return std::nullopt;
}

// Queries the device once per named option, so it belongs on the thread that owns the device.
// Inactive options stay in the list with an invalid value.
TScanOptions TSaneDevice::Snapshot() const {
    TScanOptions view;
    view.Device = FName;
    view.Options = Options();
    for (const TSaneOption& o : view.Options) {
        if (!o.Name.isEmpty()) {
            view.Values.insert(o.Name, Value(o.Name));
        }
    }
    return view;
}

// Starts the first frame for Start and the later ones for ReadPage. The status is returned as int
// to keep SANE types out of the header.
int TSaneDevice::Begin(QString* error) {
    const SANE_Status status = sane_start(H(FHandle));
    if (status == SANE_STATUS_GOOD) {
        FFresh = true;
        return status;
    }
    if (error) {
        *error = QString::fromUtf8(sane_strstatus(status));
    }
    // Brings the device back to idle after the refusal, an empty feeder included, so that the next
    // start does not meet a half-open scan.
    sane_cancel(H(FHandle));
    return status;
}

TSaneDevice::TStart TSaneDevice::Start(QString* error) {
    const int status = Begin(error);
    return status == SANE_STATUS_GOOD      ? TStart::Started
           : status == SANE_STATUS_NO_DOCS ? TStart::NoDocs
                                           : TStart::Failed;
}

bool TSaneDevice::PageSize(int& width, int& lines, int& depth, bool& colour) const {
    SANE_Parameters p{};
    if (sane_get_parameters(H(FHandle), &p) != SANE_STATUS_GOOD) {
        return false;
    }
    width = p.pixels_per_line;
    lines = p.lines;
    depth = p.depth;
    // The single red, green and blue frames of a three-pass scanner count as colour too, with the
    // depth of one sample.
    colour = p.format != SANE_FRAME_GRAY;
    return true;
}

void TSaneDevice::Cancel() {
    if (FFresh) {
        // Backends that read in a thread of their own (the test backend) hang when cancelled in
        // the instant that thread starts: one chunk read first shows it is running.
        SANE_Byte chunk[4096];
        SANE_Int got = 0;
        // The bytes and the status are dropped, since the page is being given up anyway.
        sane_read(H(FHandle), chunk, SANE_Int(sizeof chunk), &got);
        FFresh = false;
    }
    sane_cancel(H(FHandle));
}

// Expects the first frame to be started already. A complete page is not followed by sane_cancel,
// which lets a feeder go on to its next sheet.
bool TSaneDevice::ReadPage(QImage& page, QString& error, bool& cancelled, const std::atomic<bool>* stop) {
    cancelled = false;
    page = QImage();
    // A page is either one grey or RGB frame or up to three single-colour ones; the frames after
    // the first are started here.
    for (int frame = 0; frame < 3; ++frame) {
        if (frame > 0) {
            const int status = Begin(&error);
            if (status != SANE_STATUS_GOOD) {
                cancelled = status == SANE_STATUS_CANCELLED;
                return false;
            }
        }
        SANE_Parameters p{};
        if (sane_get_parameters(H(FHandle), &p) != SANE_STATUS_GOOD || p.bytes_per_line <= 0 ||
            p.pixels_per_line <= 0) {
            error = QStringLiteral("the scanner reported no page size");
            return false;
        }
        // Multiplied in 64 bits: 60000 lines of 40000 bytes are 2400000000, too much for an int,
        // and must reach the limit check intact. -1 marks an unknown length.
        const qint64 known = p.lines > 0 ? qint64(p.lines) * p.bytes_per_line : -1;
        if (known > kMaxPageBytes) {
            error = QStringLiteral("the page is too large");
            Cancel();
            return false;
        }
        QByteArray data;
        data.reserve(known > 0 ? known : p.bytes_per_line * 64);
        QByteArray chunk(256 * 1024, '\0');
        for (;;) {
            SANE_Int got = 0;
            const SANE_Status status = sane_read(H(FHandle), reinterpret_cast<SANE_Byte*>(chunk.data()),
                                                 SANE_Int(chunk.size()), &got);
            // After one read of any outcome the wait in Cancel is no longer needed, so the error
            // paths below call sane_cancel directly.
            FFresh = false;
            if (status == SANE_STATUS_EOF) {
                break;
            }
            if (status != SANE_STATUS_GOOD) {
                error = QString::fromUtf8(sane_strstatus(status));
                cancelled = status == SANE_STATUS_CANCELLED;
                sane_cancel(H(FHandle));
                return false;
            }
            // Looked at only once a read has returned, so a slow read delays the cancel. The chunk
            // just read is thrown away.
            if (stop && stop->load()) {
                error = QString::fromUtf8(sane_strstatus(SANE_STATUS_CANCELLED));
                cancelled = true;
                sane_cancel(H(FHandle));
                return false;
            }
            // Checked before appending, since a page of unknown length has passed no limit yet and
            // a reported length need not match what arrives.
            if (data.size() + got > kMaxPageBytes) {
                error = QStringLiteral("the page is too large");
                sane_cancel(H(FHandle));
                return false;
            }
            data.append(chunk.constData(), got);
        }
        // The height comes from the bytes received, not from the announced lines: 1050 bytes at
        // 100 per line make 10 lines, and the incomplete rest is dropped.
        const int lines = int(data.size() / p.bytes_per_line);
        if (lines <= 0) {
            error = QStringLiteral("the scanner sent no lines");
            return false;
        }
        const int width = p.pixels_per_line;
        const uchar* src = reinterpret_cast<const uchar*>(data.constData());
        const bool wide = p.depth == 16;
        // The index counts samples, not bytes: at 16 bits sample 5 lies at bytes 10 and 11, and
        // 0x1234 becomes 0x12.
        auto sample = [&](const uchar* line, int index) {
            // 16-bit samples arrive in the host's byte order; the high byte is kept.
            if (wide) {
                quint16 v;
                std::memcpy(&v, line + 2 * index, 2);
                return uchar(v >> 8);
            }
            return line[index];
        };
        if (p.format == SANE_FRAME_GRAY) {
            if (p.depth == 1) {
                page = QImage(width, lines, QImage::Format_Mono);
                // In one-bit SANE data a set bit is black, so index 0 is white and index 1 black.
                page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
                for (int y = 0; y < lines; ++y) {
                    // Copied line by line because QImage pads its lines to 4 bytes while SANE has
                    // its own line length. A width of 10 needs 2 bytes.
                    std::memcpy(page.scanLine(y), src + qint64(y) * p.bytes_per_line, (width + 7) / 8);
                }
            } else {
                page = QImage(width, lines, QImage::Format_Grayscale8);
                for (int y = 0; y < lines; ++y) {
                    const uchar* line = src + qint64(y) * p.bytes_per_line;
                    uchar* out = page.scanLine(y);
                    for (int x = 0; x < width; ++x) {
                        out[x] = sample(line, x);
                    }
                }
            }
        } else if (p.format == SANE_FRAME_RGB) {
            page = QImage(width, lines, QImage::Format_RGB888);
            for (int y = 0; y < lines; ++y) {
                const uchar* line = src + qint64(y) * p.bytes_per_line;
                uchar* out = page.scanLine(y);
                for (int x = 0; x < width * 3; ++x) {
                    out[x] = p.depth == 1 ? 0 : sample(line, x);
                }
            }
        } else {
            // One colour per pass: the first pass sizes the page.
            const int channel = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
            if (page.isNull()) {
                page = QImage(width, lines, QImage::Format_RGB888);
                page.fill(Qt::black);
            }
            // Later passes are clipped to the page the first one created, so a longer or wider
            // pass cannot write outside it.
            const int h = std::min(lines, page.height());
            const int w = std::min(width, page.width());
            for (int y = 0; y < h; ++y) {
                const uchar* line = src + qint64(y) * p.bytes_per_line;
                uchar* out = page.scanLine(y);
                for (int x = 0; x < w; ++x) {
                    // Each pass fills one byte of every pixel and leaves the other two alone:
                    // green of pixel 2 goes to byte 7.
                    out[3 * x + channel] = sample(line, x);
                }
            }
        }
        if (p.last_frame) {
            return true;
        }
    }
    error = QStringLiteral("the scanner sent too many frames");
    return false;
}
