// The blacklist's merge: what a save writes when another copy of the program changed the file
// since it was loaded, what a run whose save failed keeps for the next start, and how the
// next start takes it in. Checked against a model of the rule: the file's lines as they are
// now, then every line this run added that the file lacks, in order and once.
//
// The merge itself runs in memory. Saving, keeping and taking kept numbers go through files
// (a lock and an atomic replace), so they run in one scratch folder of this process, in
// memory where /dev/shm is there, emptied for every input and removed at exit (or, after a
// crash, by the next run).
//
// The input is a byte of flags followed by five texts separated by NUL bytes: the file at
// load, the lines this run adds, the file at save, a kept file from an earlier run, and the
// numbers another copy keeps meanwhile. One flag makes the folder take no new file, so that
// the saves of a file that is there write it in place.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/FileOps.h"
#include "phonelist/Blacklist.h"

namespace {

namespace fs = std::filesystem;

// The scratch folder of this process, once it is made.
fs::path scratchPath;

// A fault found ends the run at once; the scratch folder goes first, as its destructor will
// not run then.
[[noreturn]] void fail() {
    if (!scratchPath.empty()) {
        std::error_code ec;
        fs::remove_all(scratchPath, ec);
    }
    std::abort();
}

void check(bool condition) {
    if (!condition) fail();
}

using Lines = std::vector<std::string>;

// CR LF, LF or a lone CR ends a line, and a final line end adds none; byte by byte.
Lines linesOf(std::string_view text) {
    Lines lines;
    std::string line;
    bool pending = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
            pending = false;
        } else {
            line += c;
            pending = true;
        }
    }
    if (pending) lines.push_back(line);
    return lines;
}

std::string crLfText(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The lines of `lines` that `text` lacks, in their order and each once.
Lines missing(const Lines& text, const Lines& lines) {
    std::set<std::string> seen(text.begin(), text.end());
    Lines out;
    for (const std::string& line : lines) {
        if (seen.insert(line).second) out.push_back(line);
    }
    return out;
}

// What a file holding `file` holds after the merge of `added`.
std::string merged(std::string_view file, std::string_view added) {
    Lines lines = linesOf(file);
    const Lines extra = missing(lines, linesOf(added));
    lines.insert(lines.end(), extra.begin(), extra.end());
    return crLfText(lines);
}

constexpr std::string_view kScratchPrefix = "quorlen-merge-";

// A run that the fuzzer ended on a crash, or a kill, had no time to remove its folder; the
// next run removes the folders of processes that are gone. A folder's name carries the
// process's id: quorlen-merge-<pid>-XXXXXX.
void removeAbandonedFolders(const fs::path& base) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().native();
        if (!name.starts_with(kScratchPrefix)) continue;
        const std::string rest = name.substr(kScratchPrefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos) continue;
        if (rest.substr(0, dash).find_first_not_of("0123456789") != std::string::npos) continue;
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : nullptr;
        if (base == nullptr) base = std::getenv("TMPDIR");
        if (base == nullptr) base = "/tmp";
        removeAbandonedFolders(base);
        std::string pattern = std::string(base) + "/" + std::string(kScratchPrefix) +
                              std::to_string(::getpid()) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        scratchPath = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(scratchPath, ec);
        scratchPath.clear();
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    /// The folder, emptied.
    const fs::path& emptied() const {
        for (const auto& entry : fs::directory_iterator(scratchPath)) fs::remove_all(entry.path());
        return scratchPath;
    }
};

void put(const fs::path& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    check(std::fclose(file) == 0);
}

// The bytes of a file that is there.
std::string bytesOf(const fs::path& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    check(file != nullptr);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

bool isThere(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

struct Input {
    bool fileAtLoad = false;
    bool fileAtSave = false;
    bool keptBefore = false;
    bool keptMeanwhile = false;
    bool inPlace = false;
    std::string_view loaded, added, now, kept, late;
};

Input inputOf(std::string_view bytes) {
    Input in;
    if (bytes.empty()) return in;
    const auto flags = static_cast<std::uint8_t>(bytes[0]);
    in.fileAtLoad = (flags & 1) != 0;
    in.fileAtSave = (flags & 2) != 0;
    in.keptBefore = (flags & 4) != 0;
    in.keptMeanwhile = (flags & 8) != 0;
    in.inPlace = (flags & 16) != 0;
    bytes.remove_prefix(1);
    for (std::string_view* part : {&in.loaded, &in.added, &in.now, &in.kept, &in.late}) {
        const std::size_t end = bytes.find('\0');
        *part = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return in;
}

void checkInMemory(const Input& in) {
    check(phonelist::mergedBlacklistText(std::string(in.now), in.added) ==
          merged(in.now, in.added));
    check(phonelist::linesMissingFrom(in.now, in.added) ==
          crLfText(missing(linesOf(in.now), linesOf(in.added))));
}

/// The system's calls in a folder that takes no new file, as one the user may not write to.
class NoNewFiles : public io::FileOps {
public:
    int openNew(const std::string&, mode_t) override {
        errno = EACCES;
        return -1;
    }
};

void checkOnFile(const Input& in) {
    static const ScratchFolder scratch;
    const fs::path folder = scratch.emptied();
    const fs::path blacklistPath = folder / "BlackList.txt";
    const fs::path dataFolder = folder / "data" / "quorlen";
    const fs::path keptPath = dataFolder / "BlackList.unsaved.txt";
    const std::string blacklist = blacklistPath.native();
    const std::string kept = keptPath.native();

    // This run loads the file and adds lines; another copy changes the file before the save.
    if (in.fileAtLoad) put(blacklistPath, in.loaded);
    phonelist::Blacklist list;
    list.load(blacklist);
    check(list.lines() == (in.fileAtLoad ? linesOf(in.loaded) : Lines{}));
    check(list.added().empty());
    list.appendText(in.added);
    check(list.added() == crLfText(linesOf(in.added)));
    if (in.fileAtSave) {
        put(blacklistPath, in.now);
    } else {
        fs::remove(blacklistPath);
    }
    NoNewFiles noNewFiles;
    // Without a file there, a folder that takes no new file could not be saved to at all.
    io::FileOps& ops = in.inPlace && in.fileAtSave ? noNewFiles : io::systemFileOps();
    list.save(blacklist, ops);
    const std::string saved = merged(in.fileAtSave ? in.now : "", in.added);
    check(bytesOf(blacklistPath) == saved);
    check(list.text() == saved);
    check(list.added().empty());

    // A run whose save failed keeps what it added in the data folder, made for it if need be.
    if (in.keptBefore) {
        fs::create_directories(dataFolder);
        put(keptPath, in.kept);
    }
    phonelist::Blacklist failed;
    failed.appendText(in.added);
    const std::string addedText(failed.added());
    failed.keepAdded(kept);
    check(failed.text() == addedText);
    if (addedText.empty()) {
        check(isThere(keptPath) == in.keptBefore);
        if (in.keptBefore) check(bytesOf(keptPath) == in.kept);
    } else {
        check(bytesOf(keptPath) == merged(in.keptBefore ? in.kept : "", in.added));
        if (!in.keptBefore) {
            struct stat info {};
            check(::stat(dataFolder.c_str(), &info) == 0 && (info.st_mode & 0777) == 0700);
        }
    }

    // The next start takes the kept numbers in and saves them; another copy may keep more
    // meanwhile, which stay kept.
    phonelist::Blacklist next;
    next.load(blacklist);
    const std::string keptText = isThere(keptPath) ? crLfText(linesOf(bytesOf(keptPath))) : "";
    check(next.takeKept(kept) == !keptText.empty());
    check(next.added() == keptText);
    next.save(blacklist, ops);
    const std::string taken = merged(saved, keptText);
    check(bytesOf(blacklistPath) == taken);
    if (in.keptMeanwhile) {
        phonelist::Blacklist other;
        other.appendText(in.late);
        other.keepAdded(kept);
    }
    if (!isThere(keptPath)) return;
    const std::string left = crLfText(missing(linesOf(taken), linesOf(bytesOf(keptPath))));
    next.forgetKept(kept);
    if (left.empty()) {
        check(!isThere(keptPath));
    } else {
        check(bytesOf(keptPath) == left);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = inputOf(std::string_view(reinterpret_cast<const char*>(data), size));
    checkInMemory(in);
    try {
        checkOnFile(in);
    } catch (...) {
        fail();  // a scratch folder of our own is always there to be written
    }
    return 0;
}
