#include "standin/render/isolated_import.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
// The mesh as bytes: counts, then the arrays as they lie in memory (both ends are this
// program), then each surface's name and values.
template <class T>
void Put(std::string &out, const T &value) {
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

template <class T>
void PutArray(std::string &out, const std::vector<T> &values) {
    Put(out, static_cast<std::uint64_t>(values.size()));
    if (!values.empty())
        out.append(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(T));
}

std::string Encode(const Mesh &mesh) {
    std::string out;
    Put(out, static_cast<std::uint64_t>(mesh.polygonCount));
    PutArray(out, mesh.points);
    PutArray(out, mesh.triangles);
    Put(out, static_cast<std::uint64_t>(mesh.surfaces.size()));
    for (const SurfaceBase &s : mesh.surfaces) {
        Put(out, static_cast<std::uint64_t>(s.name.size()));
        out += s.name;
        for (double v : {s.color[0], s.color[1], s.color[2], s.luminosity, s.diffuse, s.specular,
                         s.glossiness, s.mirror, s.transparency}) {
            Put(out, v);
        }
        Put(out, static_cast<std::uint8_t>(s.smoothing));
    }
    return out;
}

// Reads Encode's bytes back, every read checked against the end.
class Decoder {
public:
    explicit Decoder(const std::string &bytes) : bytes_(bytes) {}

    template <class T>
    T Get() {
        T value;
        std::memcpy(&value, Take(sizeof value), sizeof value);
        return value;
    }
    template <class T>
    void GetArray(std::vector<T> &values) {
        const auto count = Get<std::uint64_t>();
        if (count > bytes_.size() / sizeof(T)) throw MeshError("damaged import");
        values.resize(count);
        if (count > 0) std::memcpy(values.data(), Take(count * sizeof(T)), count * sizeof(T));
    }
    std::string GetText() {
        const auto size = Get<std::uint64_t>();
        if (size > bytes_.size()) throw MeshError("damaged import");
        return std::string(Take(size), size);
    }

private:
    const char *Take(std::size_t size) {
        if (size > bytes_.size() - at_) throw MeshError("damaged import");
        const char *start = bytes_.data() + at_;
        at_ += size;
        return start;
    }

    const std::string &bytes_;
    std::size_t at_ = 0;
};

Mesh Decode(const std::string &bytes) {
    Decoder in(bytes);
    Mesh mesh;
    mesh.polygonCount = in.Get<std::uint64_t>();
    in.GetArray(mesh.points);
    in.GetArray(mesh.triangles);
    const auto surfaces = in.Get<std::uint64_t>();
    for (std::uint64_t i = 0; i < surfaces; ++i) {
        SurfaceBase s;
        s.name = in.GetText();
        for (double *v : {&s.color[0], &s.color[1], &s.color[2], &s.luminosity, &s.diffuse,
                          &s.specular, &s.glossiness, &s.mirror, &s.transparency}) {
            *v = in.Get<double>();
        }
        s.smoothing = in.Get<std::uint8_t>() != 0;
        mesh.surfaces.push_back(std::move(s));
    }
    for (const MeshTriangle &t : mesh.triangles) {
        for (std::uint32_t v : t.v) {
            if (v >= mesh.points.size()) throw MeshError("damaged import");
        }
    }
    return mesh;
}

void WriteAll(int fd, const std::string &bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

// How long an import may take before its child is stopped: far more than any object file a
// scene holds needs, so that only an importer caught in a loop meets it.
constexpr int ImportSeconds = 120;

// Everything the child sends until it closes its end; false when the time ran out first.
bool ReadAll(int fd, std::string &bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ImportSeconds);
    char buffer[1 << 16];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return false;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// The child: the import, its mesh or its error ('M' or 'E' first) into the pipe, and out
// without running the parent's exit handlers. A crash ends it by its signal, quietly: handlers
// the process installed for crashes (a sanitizer's, a crash reporter's) speak for the host,
// which has not crashed, and the host reports the signal as the file's error.
[[noreturn]] void RunChild(int fd, const std::string &path, const std::function<Mesh()> &import) {
    for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(crash, SIG_DFL);
    std::string out;
    try {
        out = "M" + Encode(import());
    } catch (const MeshError &e) {
        out = std::string("E") + e.what();
    } catch (const std::exception &e) {
        out = "E" + path + ": cannot read the object file: " + e.what();
    }
    WriteAll(fd, out);
    _exit(0);
}
}  // namespace

Mesh ImportIsolated(const std::string &path, const std::function<Mesh()> &import) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw MeshError(path + ": cannot read the object file: " + std::strerror(errno));
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        throw MeshError(path + ": cannot read the object file: " + std::strerror(errno));
    }
    if (child == 0) {
        close(pipeEnds[0]);
        RunChild(pipeEnds[1], path, import);
    }
    close(pipeEnds[1]);
    std::string answer;
    const bool ended = ReadAll(pipeEnds[0], answer);
    close(pipeEnds[0]);
    if (!ended) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended) {
        throw MeshError(path + ": cannot read the object file: the importer took longer than " +
                        std::to_string(ImportSeconds) + " s");
    }
    if (WIFSIGNALED(status)) {
        throw MeshError(path + ": cannot read the object file: the importer stopped (" +
                        strsignal(WTERMSIG(status)) + ")");
    }
    if (answer.empty() || (answer[0] != 'M' && answer[0] != 'E'))
        throw MeshError(path + ": cannot read the object file: the importer ended early");
    if (answer[0] == 'E') throw MeshError(answer.substr(1));
    Mesh mesh;
    try {
        mesh = Decode(answer.substr(1));
    } catch (const MeshError &) {
        throw MeshError(path + ": cannot read the object file: the importer ended early");
    }
    mesh.ComputeNormals();
    return mesh;
}
