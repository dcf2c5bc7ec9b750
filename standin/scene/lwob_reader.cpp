/*
 * Turns the bytes of a big-endian FORM/LWOB file into a triangle mesh with surfaces and normals.
 * ReadLwob checks the header and gives each known chunk's reader a bounded ChunkReader of its own,
 * so no reader can run past its chunk or disturb where the next one starts. Points must come
 * before the polygons that use them, because corners are checked as they are read. Surface numbers
 * are instead kept aside and resolved after the last chunk, so names may come later than polygons.
 * Malformed input ends in a MeshError.
 */
#include "standin/scene/lwob_reader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {
// Big-endian reads within [begin, end); every read is checked against the end.
class ChunkReader {
public:
    ChunkReader(const unsigned char *begin, const unsigned char *end) : p_(begin), end_(end) {}

    // The cast relies on p_ not passing end_: reads check with Need first, and Skip stops at the
    // end.
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    bool done() const { return p_ >= end_; }

    void Need(std::size_t count, const char *what) const {
        if (left() < count) throw MeshError(std::string("truncated ") + what);
    }
    std::uint16_t U2(const char *what) {
        Need(2, what);
        const std::uint16_t v = static_cast<std::uint16_t>((p_[0] << 8) | p_[1]);
        p_ += 2;
        return v;
    }
    std::uint32_t U4(const char *what) {
        Need(4, what);
        // Each byte is widened before its shift, since a byte of 128 or more moved up 24 places
        // would not fit a signed int.
        const std::uint32_t v = (std::uint32_t(p_[0]) << 24) | (std::uint32_t(p_[1]) << 16) |
                                (std::uint32_t(p_[2]) << 8) | p_[3];
        p_ += 4;
        return v;
    }
    // A float, refused when it is not a finite number: nothing downstream has a use for one.
    float F4(const char *what) {
        const std::uint32_t bits = U4(what);
        float v;
        // Copies the bit pattern into the float; a cast would convert the integer's value instead.
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) throw MeshError(std::string(what) + " is not a finite number");
        return v;
    }
    std::string Id(const char *what) {
        Need(4, what);
        std::string id(reinterpret_cast<const char *>(p_), 4);
        p_ += 4;
        return id;
    }
    // A NUL-terminated name padded to an even length.
    std::string Name(const char *what) {
        const void *nul = std::memchr(p_, 0, left());
        if (!nul) throw MeshError(std::string("unterminated ") + what);
        const std::size_t length = static_cast<const unsigned char *>(nul) - p_;
        std::string name(reinterpret_cast<const char *>(p_), length);
        // Adds the NUL and rounds up to even: lengths 2 and 3 both take 4 bytes. The limit lets a
        // last name lack its padding byte.
        Skip(std::min(left(), (length + 2) & ~std::size_t(1)));
        return name;
    }
    // Moves this reader past the whole block at once, so whatever the sub-reader leaves unread is
    // skipped.
    ChunkReader Sub(std::size_t count, const char *what) {
        Need(count, what);
        ChunkReader sub(p_, p_ + count);
        p_ += count;
        return sub;
    }
    void Skip(std::size_t count) { p_ += std::min(count, left()); }

private:
    const unsigned char *p_;
    const unsigned char *end_;
};

// The mesh's surfaces by name, found through a hash so that many names cost little.
class SurfaceNames {
public:
    explicit SurfaceNames(Mesh &mesh) : mesh_(mesh) {}

    // The index of the surface of that name, appended with default values when missing.
    std::uint32_t Index(const std::string &name) {
        // A repeated name gives back its first index. Indices are handed out rather than
        // references because the vector may move as it grows.
        const auto found = index_.find(name);
        if (found != index_.end()) return found->second;
        SurfaceBase surface;
        surface.name = name;
        mesh_.surfaces.push_back(surface);
        const auto index = static_cast<std::uint32_t>(mesh_.surfaces.size() - 1);
        index_.emplace(name, index);
        return index;
    }

private:
    Mesh &mesh_;
    std::unordered_map<std::string, std::uint32_t> index_;
};

void ReadPoints(ChunkReader chunk, Mesh &mesh) {
    // Three 4-byte floats make a point.
    if (chunk.left() % 12 != 0) throw MeshError("PNTS chunk is not a whole number of points");
    while (!chunk.done()) {
        // Each declarator is finished before the next begins, so the coordinates are read in file
        // order.
        const float x = chunk.F4("point"), y = chunk.F4("point"), z = chunk.F4("point");
        mesh.points.push_back({x, y, z});
    }
}

void ReadSurfaceNames(ChunkReader chunk, SurfaceNames &names) {
    while (!chunk.done()) names.Index(chunk.Name("surface name"));
}

// Polygons: a corner count, the corners, a 1-based surface; a negative surface announces
// detail polygons, whose count follows and which are read like the others.
void ReadPolygons(ChunkReader chunk, Mesh &mesh, std::vector<std::int32_t> &surfaceRefs) {
    std::vector<std::uint32_t> corners;
    while (!chunk.done()) {
        const std::uint16_t count = chunk.U2("polygon");
        corners.clear();
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint16_t index = chunk.U2("polygon corner");
            if (index >= mesh.points.size()) throw MeshError("polygon refers to a missing point");
            corners.push_back(index);
        }
        // Read as signed: 0xFFFE is -2, meaning surface 2 with a detail count after it. That count
        // must be consumed or the next polygon would start two bytes early.
        std::int16_t surface = static_cast<std::int16_t>(chunk.U2("polygon surface"));
        if (surface < 0) {
            chunk.U2("detail polygon count");  // the detail polygons follow as ordinary ones
            surface = static_cast<std::int16_t>(-surface);
        }
        if (surface == 0) throw MeshError("polygon has surface 0");
        // Counts polygons as the file has them, even those with fewer than three corners, which
        // add no triangles.
        ++mesh.polygonCount;
        const std::size_t first = mesh.triangles.size();
        AddPolygon(mesh, corners, 0);
        // One entry per triangle added keeps surfaceRefs in step with mesh.triangles: a
        // four-cornered polygon adds two of each. The 0 passed to AddPolygon is replaced in
        // ReadLwob.
        for (std::size_t t = first; t < mesh.triangles.size(); ++t) surfaceRefs.push_back(surface);
    }
}

// 256 stands for 1.0, so 128 gives 0.5; larger values are not capped.
double Percent(std::uint16_t value) { return value / 256.0; }

void ReadSurface(ChunkReader chunk, Mesh &mesh, SurfaceNames &names) {
    // A name not seen before gets a new surface here. The reference stays valid through the loop
    // because nothing below adds surfaces.
    SurfaceBase &s = mesh.surfaces[names.Index(chunk.Name("surface name"))];
    // A field header takes 6 bytes, a 4-byte id and a 2-byte size; a shorter tail is ignored.
    while (chunk.left() >= 6) {
        const std::string id = chunk.Id("surface field");
        const std::uint16_t size = chunk.U2("surface field");
        ChunkReader field = chunk.Sub(size, "surface field");
        if (id == "COLR" && size >= 3) {
            const std::uint32_t rgb = field.U4("COLR");
            s.color = {((rgb >> 24) & 255) / 255.0, ((rgb >> 16) & 255) / 255.0,
                       ((rgb >> 8) & 255) / 255.0};
        } else if (id == "FLAG" && size >= 2) {
            // Only the bit of value 4 is used; ComputeNormals later reads the result to choose
            // smoothed or flat normals.
            s.smoothing = (field.U2("FLAG") & 4) != 0;
        } else if (id == "LUMI" && size >= 2) {
            s.luminosity = Percent(field.U2("LUMI"));
        } else if (id == "DIFF" && size >= 2) {
            s.diffuse = Percent(field.U2("DIFF"));
        } else if (id == "SPEC" && size >= 2) {
            s.specular = Percent(field.U2("SPEC"));
        } else if (id == "REFL" && size >= 2) {
            s.mirror = Percent(field.U2("REFL"));
        } else if (id == "TRAN" && size >= 2) {
            s.transparency = Percent(field.U2("TRAN"));
        } else if (id == "VLUM" && size >= 4) {
            // The float fields set the same members as the 16-bit ones, unscaled, so whichever
            // comes later in the chunk wins.
            s.luminosity = field.F4("VLUM");
        } else if (id == "VDIF" && size >= 4) {
            s.diffuse = field.F4("VDIF");
        } else if (id == "VSPC" && size >= 4) {
            s.specular = field.F4("VSPC");
        } else if (id == "VRFL" && size >= 4) {
            s.mirror = field.F4("VRFL");
        } else if (id == "VTRN" && size >= 4) {
            s.transparency = field.F4("VTRN");
        } else if (id == "GLOS" && size >= 2) {
            const std::uint16_t gloss = field.U2("GLOS");
            // Zero leaves the glossiness as it was.
            if (gloss > 0) s.glossiness = gloss;
        }
        // Other fields (textures, images, ...) are skipped; fields are padded to even sizes.
        if (size & 1) chunk.Skip(1);
    }
}
}  // namespace

bool IsLwob(const std::vector<unsigned char> &bytes) {
    // The 12 bytes are FORM, a 4-byte size and LWOB; the size is not checked until ReadLwob.
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "FORM", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "LWOB", 4) == 0;
}

Mesh ReadLwob(const std::vector<unsigned char> &bytes) {
    if (!IsLwob(bytes)) throw MeshError("not an older-format object file (FORM ... LWOB)");
    ChunkReader file(bytes.data(), bytes.data() + bytes.size());
    file.Skip(4);
    const std::uint32_t formSize = file.U4("FORM header");
    // The size counts what follows the first 8 bytes, including the 4 of LWOB, hence the minimum.
    // The subtraction cannot wrap, as IsLwob has required 12 bytes. Bytes after the FORM are
    // ignored.
    if (formSize < 4 || formSize > bytes.size() - 8)
        throw MeshError("truncated FORM (size exceeds the file)");
    ChunkReader form = file.Sub(formSize, "FORM");
    form.Skip(4);  // LWOB

    Mesh mesh;
    SurfaceNames names(mesh);
    std::vector<std::int32_t> surfaceRefs;
    while (!form.done()) {
        const std::string id = form.Id("chunk header");
        const std::uint32_t size = form.U4("chunk header");
        // The id is passed on so that a chunk cut short is named in the error.
        ChunkReader chunk = form.Sub(size, id.c_str());
        if (id == "PNTS")
            ReadPoints(chunk, mesh);
        else if (id == "SRFS")
            ReadSurfaceNames(chunk, names);
        else if (id == "POLS")
            ReadPolygons(chunk, mesh, surfaceRefs);
        else if (id == "SURF")
            ReadSurface(chunk, mesh, names);
        // Unknown chunks are skipped.
        if (size & 1) form.Skip(1);
    }
    // Surface references are 1-based into the SRFS list.
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const std::int32_t ref = surfaceRefs[t];
        // A negative reference would become a huge unsigned number here, so this one test refuses
        // it too.
        if (static_cast<std::size_t>(ref) > mesh.surfaces.size()) {
            throw MeshError("polygon refers to a missing surface");
        }
        mesh.triangles[t].surface = static_cast<std::uint32_t>(ref - 1);
    }
    // Must follow the loop above: smoothing is looked up through each triangle's surface, which is
    // 0 until then.
    mesh.ComputeNormals();
    return mesh;
}
