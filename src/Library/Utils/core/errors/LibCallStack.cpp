/*
 * Turns the return addresses of the running thread into readable frames and prints them as aligned
 * columns. CurrentThreadFrames collects the addresses, and Symbolize finds module, function and,
 * where debug information exists, the line for each. TCvCallStack takes such frames through
 * GrabTrace or LoadFrames and holds them as entries. Output goes through OutputLines, which first
 * measures the columns over the shown entries and then lets each entry pad itself to those widths.
 * Frames of this unit carry its own unit name, by which they can be hidden.
 */
#include "Library/Utils/core/errors/LibCallStack.h"

#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/DebugOutput.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <QFileInfo>
#include <algorithm>
#include <cstdlib>

// GCC's libbacktrace reads line numbers from the debug information of the program and its
// libraries; a compiler without it (or a build without debug information) leaves them 0.
#if __has_include(<backtrace.h>)
#include <backtrace.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#define AMBRELIS_LINE_NUMBERS 1
#endif

namespace {

// Upper limit of one capture; the outermost frames of a deeper stack are cut off.
constexpr int kMaxFrames = 128;
const QString kOwnUnit = QStringLiteral("LibCallStack");

QString Demangle(const char* symbol) {
    if (!symbol) {
        return {};
    }
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as deleter. A name that is
    // not mangled, such as "main", fails there and is returned as it stands.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(symbol);
}

// "A::f(int) const" -> "A::f": the parameter list makes the function column too wide to read.
QString StripParameters(const QString& name) {
    QString text = name;
    for (const QLatin1String suffix : {QLatin1String(" const"), QLatin1String(" &&"), QLatin1String(" &")}) {
        if (text.endsWith(suffix)) {
            text.chop(suffix.size());
        }
    }
    if (!text.endsWith(')')) {
        return name;
    }
    // Walks back from the last bracket to its partner, so nested lists go as a whole: "A::f(void
    // (*)(int))" becomes "A::f", the depth reaching 0 only at the outer bracket.
    int depth = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text[i] == ')') {
            ++depth;
        } else if (text[i] == '(' && --depth == 0) {
            // A partner at position 0, as in "(anonymous namespace)", would leave an empty name,
            // so the whole text is kept.
            return i > 0 ? text.left(i) : name;
        }
    }
    return name;
}

// "void f<int>" -> "f<int>": template functions are demangled with their return type.
QString StripReturnType(const QString& name) {
    int depth = 0;
    qsizetype lastSpace = -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == '<' || c == '(') {
            ++depth;
        } else if (c == '>' || c == ')') {
            // Only blanks at depth 0 can end a return type: in "std::map<int, int> f<int>" the one
            // after the comma is passed over and "f<int>" remains. The blank in "A::operator bool"
            // belongs to the name and is passed over too.
            --depth;
        } else if (c == ' ' && depth == 0 && !name.left(i).endsWith(QLatin1String("operator"))) {
            lastSpace = i;
        }
    }
    return lastSpace < 0 ? name : name.mid(lastSpace + 1);
}

// The class or namespace of a function name: the text before its last "::" outside brackets.
QString ScopeOf(const QString& function) {
    // Scanning from the right with brackets counted skips a "::" inside template arguments:
    // "ns::A<x::y>::f" gives "ns::A<x::y>". A function without a scope gives an empty text.
    int depth = 0;
    for (qsizetype i = function.size() - 1; i > 0; --i) {
        const QChar c = function[i];
        if (c == '>' || c == ')') {
            ++depth;
        } else if (c == '<' || c == '(') {
            --depth;
        } else if (depth == 0 && c == ':' && function[i - 1] == ':') {
            return function.left(i - 1);
        }
    }
    return {};
}

// The last test finds templates instantiated with this class, such as a guard around the lambda of
// one of its methods, whose names begin with the template and not with the class.
bool IsOwnFunction(const QString& function) {
    return function.startsWith(QLatin1String("TCvCallStack")) ||
           function.startsWith(QLatin1String("LibCallStack::")) ||
           function.contains(QLatin1String("<TCvCallStack::"));
}

#ifdef AMBRELIS_LINE_NUMBERS
// Whether an ELF file carries line information of its own. Release builds and the system's
// libraries have none; asking libbacktrace about them would first make it read the symbols of
// every library loaded, a pause of a fifth of a second at the first exception of a run.
bool HasDebugLines(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool found = false;
    Elf64_Ehdr header{};
    // Anything but a 64-bit ELF file with the expected section entry size counts as having no line
    // information. The index of the name table is checked here, before it is used on the section
    // list.
    if (::pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header) &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
        header.e_shentsize == sizeof(Elf64_Shdr) && header.e_shnum > 0 &&
        header.e_shstrndx < header.e_shnum) {
        std::vector<Elf64_Shdr> sections(header.e_shnum);
        const auto bytes = ssize_t(sizeof(Elf64_Shdr) * sections.size());
        if (::pread(fd, sections.data(), std::size_t(bytes), off_t(header.e_shoff)) == bytes) {
            const Elf64_Shdr& names = sections[header.e_shstrndx];
            // A name table of 1 MB or more is not read, and the file then counts as having no line
            // information. The string's closing null also ends a name that runs up to the table's
            // last byte, which strcmp below relies on.
            std::string table(names.sh_size < (1u << 20) ? names.sh_size : 0, '\0');
            if (!table.empty() &&
                ::pread(fd, table.data(), table.size(), off_t(names.sh_offset)) == ssize_t(table.size())) {
                found = std::any_of(sections.begin(), sections.end(), [&](const Elf64_Shdr& section) {
                    // The offset comes from the file, so it is checked before it is used as a
                    // pointer into the table.
                    return section.sh_name < table.size() &&
                           std::strcmp(table.c_str() + section.sh_name, ".debug_line") == 0;
                });
            }
        }
    }
    ::close(fd);
    return found;
}

// Per module, once: the main program's name from dladdr may be relative to a former folder.
bool ModuleHasDebugLines(const char* module) {
    static std::mutex lock;
    static std::unordered_map<std::string, bool> known;
    const std::string name = module ? module : "";
    // Held during the file check as well, so that two threads failing at once do not both read the
    // same module.
    const std::lock_guard guard(lock);
    const auto it = known.find(name);
    if (it != known.end()) {
        return it->second;
    }
    // A name without a leading slash may not be found from the current folder; /proc/self/exe
    // leads to the running program whatever the folder is.
    const bool lines = HasDebugLines(QByteArray::fromStdString(name)) ||
                       (!name.starts_with('/') && HasDebugLines(QByteArrayLiteral("/proc/self/exe")));
    known.emplace(name, lines);
    return lines;
}

// One state for the whole process: the first lookup reads the debug information there is,
// later ones only search it.
backtrace_state* DebugInfo() {
    // The 1 tells libbacktrace that several threads may use the state. Its errors are ignored
    // here, since LineOf treats a null state as "no line known".
    static backtrace_state* const state = backtrace_create_state(
        nullptr, 1, [](void*, const char*, int) {}, nullptr);
    return state;
}

// The line of the frame's own function: calls inlined into it are reported first, so the last
// report with a line is the one that matches the function name dladdr gives.
qint32 LineOf(const void* code, const char* module) {
    // The state is created only once a module with line information turns up, so a run without
    // such modules never pays for it.
    backtrace_state* state = ModuleHasDebugLines(module) ? DebugInfo() : nullptr;
    if (!state) {
        return 0;
    }
    qint32 line = 0;
    backtrace_pcinfo(
        state, reinterpret_cast<uintptr_t>(code),
        [](void* data, uintptr_t, const char*, int lineno, const char*) {
            if (lineno > 0) {
                *static_cast<qint32*>(data) = lineno;
            }
            // Zero asks for the next report; any other value would stop at the innermost inlined
            // call.
            return 0;
        },
        [](void*, const char*, int) {
            // No debug information for this code after all: the line column stays empty.
        },
        &line);
    return line;
}
#else
qint32 LineOf(const void*, const char*) {
    return 0;
}
#endif

TCvStackItem Symbolize(void* address, bool returnAddress) {
    TCvStackItem item;
    item.Address = reinterpret_cast<quintptr>(address);
    Dl_info info{};
    // A return address may already lie in the next function; look up the call instruction.
    const void* lookup = returnAddress ? static_cast<const char*>(address) - 1 : address;
    // If the address belongs to no loaded module, the item keeps its address and the names stay
    // empty.
    if (::dladdr(lookup, &info) != 0) {
        if (info.dli_fname) {
            item.ModuleName = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
        }
        // The parameters must go first, together with a trailing " const". Otherwise
        // StripReturnType would see the blank in "A::f(int) const" as the end of a return type and
        // return "const".
        item.FunctionName = StripReturnType(StripParameters(Demangle(info.dli_sname)));
        item.LineNumber = LineOf(lookup, info.dli_fname);
    }
    // IsInternal recognises this unit's frames by this name, so it takes the place of the class
    // name.
    item.UnitName = IsOwnFunction(item.FunctionName) ? kOwnUnit : ScopeOf(item.FunctionName);
    return item;
}

} // namespace

namespace LibCallStack {

// Must stay a real call, because the loop counts on frame 0 being this function. With skip 1 the
// first item is frame 2, the caller's caller; a negative skip counts as 0.
__attribute__((noinline)) std::vector<TCvStackItem> CurrentThreadFrames(int skip) {
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    std::vector<TCvStackItem> items;
    // Frame 0 is this function itself.
    for (int i = 1 + std::max(skip, 0); i < count; ++i) {
        items.push_back(Symbolize(frames[i], true));
    }
    return items;
}

} // namespace LibCallStack

// ---------------------------------------------------------------------------------------------

TCvCallStackEntry::TCvCallStackEntry(TCvCallStack* parent, const TCvStackItem& item)
    : TCvPersistent(StaticClassInfo()), ModuleName(item.ModuleName), UnitName(item.UnitName),
      FunctionName(item.FunctionName),
      LineNumber(item.LineNumber != 0 ? item.LineNumber : item.RelativeLineNumber), Address(item.Address),
      FParent(parent) {}

const TCvClassInfo& TCvCallStackEntry::StaticClassInfo() {
    using C = TCvCallStackEntry;
    // Built once, at the first call. Address is not among the published properties; it shows only
    // in the text output.
    static const TCvClassInfo info(
        TCvClassInfo::Of<C>{}, "TCvCallStackEntry", &TCvPersistent::StaticClassInfo(),
        {Published::ObjectProperty<C, TCvCallStack>("Parent", &C::Parent),
         Published::Field<C>("ModuleName", &C::ModuleName), Published::Field<C>("UnitName", &C::UnitName),
         Published::Field<C>("FunctionName", &C::FunctionName),
         Published::Field<C>("LineNumber", &C::LineNumber)});
    return info;
}

// Bare hexadecimal digits without "$" or link; an address of 0 reads "nil".
QString TCvCallStackEntry::AddressText() const {
    return PointerToString(reinterpret_cast<const void*>(Address), false, false);
}

QString TCvCallStackEntry::AsString(const TCvColumnWidths& widths) const {
    return CvGuard("TCvCallStackEntry.AsString failed: ", [&] {
        QString line;
        // An entry without a parent has no setting to ask and shows its address.
        if (!FParent || FParent->IncludeAddressColumnInOutput) {
            line += LeftJustify(AddressText(), widths.Address) + ' ';
        }
        line += LeftJustify(ModuleName, widths.Module) + ' ';
        line += LeftJustify(UnitName, widths.Unit) + ' ';
        line += RightJustify(IntToStrEx(LineNumber), widths.Line) + ' ';
        line += LeftJustify(FunctionName, widths.Function);
        return line;
    });
}

bool TCvCallStackEntry::IsInternal() const {
    // Compared in lower case, so it matches kOwnUnit, which both Symbolize and GrabTrace assign.
    return CvGuard("TCvCallStackEntry.IsInternal failed: ",
                   [&] { return UnitName.toLower() == QLatin1String("libcallstack"); });
}

QString TCvCallStackEntry::LeftJustify(const QString& text, int width) {
    return CvGuard("TCvCallStackEntry.LeftJustify failed: ", [&] {
        // The result has exactly width characters for a width of 0 or more: at width 5, "ab" gets
        // three blanks and "abcdefg" becomes "abcde".
        return text.size() > width ? text.left(width) : text + BlankString(width - int(text.size()));
    });
}

QString TCvCallStackEntry::RightJustify(const QString& text, int width) {
    return CvGuard("TCvCallStackEntry.RightJustify failed: ", [&] {
        // Text that is too long keeps its left part, so 12345 at width 3 would read "123"; widths
        // measured by CalculateMaxColSizes are large enough to avoid that.
        return text.size() > width ? text.left(width) : BlankString(width - int(text.size())) + text;
    });
}

QString TCvCallStackEntry::IntToStrEx(qint32 number) {
    return CvGuard("TCvCallStackEntry.IntToStrEx failed: ",
                   [&] { return number == 0 ? QString() : QString::number(number); });
}

// ---------------------------------------------------------------------------------------------

TCvStackEntryList::TCvStackEntryList() : TCvPersistent(StaticClassInfo()) {}

const TCvClassInfo& TCvStackEntryList::StaticClassInfo() {
    static const TCvClassInfo info(TCvClassInfo::Of<TCvStackEntryList>{}, "TList",
                                   &TCvPersistent::StaticClassInfo(), {});
    return info;
}

// ---------------------------------------------------------------------------------------------

TCvCallStack::TCvCallStack(bool grab) : TCvCallStack(nullptr, grab) {}

TCvCallStack::TCvCallStack(TCvPersistent* owner, bool grab)
    : TCvPersistent(StaticClassInfo()), FParentObject(owner) {
    if (grab) {
        CvGuard("TCvCallStack.Create failed: ", [&] { GrabTrace(); });
    }
}

TCvCallStack::~TCvCallStack() = default;

const TCvClassInfo& TCvCallStack::StaticClassInfo() {
    using C = TCvCallStack;
    static const TCvClassInfo info(
        TCvClassInfo::Of<C>{}, "TCvCallStack", &TCvPersistent::StaticClassInfo(),
        {Published::ObjectProperty<C, TCvPersistent>("ParentObject", &C::ParentObject),
         Published::ObjectProperty<C, TCvStackEntryList>("ChildObject", &C::ChildObject),
         Published::Property<C>("IncludeAddressColumnInOutput", &C::GetIncludeAddressColumnInOutput,
                                &C::SetIncludeAddressColumnInOutput)});
    return info;
}

// Empties the list but keeps the list object, which the next load fills again.
void TCvCallStack::Clear() {
    CvGuard("TCvCallStack.Clear failed: ", [&] {
        if (FEntries) {
            FEntries->Items.clear();
        }
    });
}

// Must not be inlined: the return address read below would then belong to a frame further out, and
// the caller's own frames would be marked as internal.
__attribute__((noinline)) void TCvCallStack::GrabTrace() {
    // Frames up to the one that returns into our caller are this unit's own.
    const quintptr outer = reinterpret_cast<quintptr>(__builtin_return_address(0));
    CvGuard("TCvCallStack.GrabTrace failed: ", [&] {
        std::vector<TCvStackItem> frames = LibCallStack::CurrentThreadFrames(0);
        const auto caller = std::find_if(frames.begin(), frames.end(),
                                         [&](const TCvStackItem& f) { return f.Address == outer; });
        // If the caller is frame 3, frames 0 to 2 get this unit's name and frame 3 keeps its own.
        // If the address is not found, the marks Symbolize set by function name are all there is.
        if (caller != frames.end()) {
            for (auto it = frames.begin(); it != caller; ++it) {
                it->UnitName = kOwnUnit;
            }
        }
        LoadFrames(frames);
    });
}

// Replaces the former entries, which are destroyed, so a pointer taken from Entry must not be used
// after a reload. The list itself is created at the first load; until then FEntries is null, and
// the other methods allow for that.
void TCvCallStack::LoadFrames(const std::vector<TCvStackItem>& frames) {
    CvGuard("TCvCallStack.GrabTrace failed: ", [&] {
        if (FEntries) {
            FEntries->Items.clear();
        } else {
            FEntries = std::make_unique<TCvStackEntryList>();
        }
        FEntries->Items.reserve(frames.size());
        for (const TCvStackItem& frame : frames) {
            // The entry gets this stack as its parent, where AsString looks up the address column
            // setting.
            FEntries->Items.push_back(std::make_unique<TCvCallStackEntry>(this, frame));
        }
    });
}

// Used for measuring and for printing alike, so a hidden frame neither appears nor widens a
// column.
bool TCvCallStack::IsShown(const TCvCallStackEntry& entry) const {
    return !(FHideInternalEntries && entry.IsInternal());
}

void TCvCallStack::CalculateMaxColSizes() {
    CvGuard("TCvCallStack.CalculateMaxColSizes failed: ", [&] {
        // Starts from zero, so that widths of earlier frames or of entries hidden since do not
        // linger.
        FWidths = {};
        if (!FEntries) {
            return;
        }
        for (const auto& entry : FEntries->Items) {
            if (!IsShown(*entry)) {
                continue;
            }
            // The longest text sets the column: with modules "a.so" and "libfoo.so" the width is
            // 9, and "a.so" is padded with 5 blanks.
            FWidths.Address = std::max(FWidths.Address, int(entry->AddressText().size()));
            FWidths.Module = std::max(FWidths.Module, int(entry->ModuleName.size()));
            FWidths.Unit = std::max(FWidths.Unit, int(entry->UnitName.size()));
            // An unknown line is measured as "0", so the column is at least 1 wide although the
            // entry prints a blank there.
            FWidths.Line = std::max(FWidths.Line, int(QString::number(entry->LineNumber).size()));
            FWidths.Function = std::max(FWidths.Function, int(entry->FunctionName.size()));
        }
    });
}

QStringList TCvCallStack::OutputLines(const QString& prefix) {
    return CvGuard("TCvCallStack.OutputDebug failed: ", [&] {
        // Measured anew for each output, since entries and settings may have changed; AsString
        // would otherwise cut or pad by old widths. The prefix stays outside the columns.
        CalculateMaxColSizes();
        QStringList lines;
        if (FEntries) {
            for (const auto& entry : FEntries->Items) {
                if (IsShown(*entry)) {
                    lines << prefix + entry->AsString(FWidths);
                }
            }
        }
        return lines;
    });
}

void TCvCallStack::OutputDebug(const QString& prefix) {
    // The lines are complete before the first one is sent, so a failure while building them sends
    // nothing.
    for (const QString& line : OutputLines(prefix)) {
        OutputDebugString(line);
    }
}

void TCvCallStack::OutputToStrings(const QString& prefix, QStringList& list) {
    // Appends to the list; lines already in it stay.
    list << OutputLines(prefix);
}

bool TCvCallStack::IsEmpty() const {
    return !FEntries || FEntries->Items.empty();
}

// Counts hidden entries too, so it can exceed the number of lines printed.
int TCvCallStack::EntryCount() const {
    return FEntries ? int(FEntries->Items.size()) : 0;
}

// An index out of range, or a stack never loaded, gives null. The stack keeps ownership, and the
// pointer is good until the next Clear or load.
TCvCallStackEntry* TCvCallStack::Entry(int index) const {
    return FEntries && index >= 0 && index < EntryCount() ? FEntries->Items[size_t(index)].get() : nullptr;
}
