// Photo-like JPEG files for the benchmarks, made once and kept in a cache folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kPhotoWidth = 4000;  // pixels
inline constexpr int kPhotoHeight = 3000; // pixels
inline constexpr int kPhotoQuality = 90;

// $XDG_CACHE_HOME/tessaly-bench, else ~/.cache/tessaly-bench, else build/bench-cache.
std::string DefaultCacheDir();

// The paths of photos 0 .. count-1 in cacheDir, making the missing ones (on all
// cores). The same index always gives the same picture; the file name carries
// a version key so a change to the generator never reuses stale files.
std::vector<std::string> EnsurePhotos(const std::string& cacheDir, int count);

// Makes the files of `paths` that do not exist yet, write(path, index) on all
// cores; write must leave no half file under the path.
void MakeMissingFiles(const std::vector<std::string>& paths,
                      const std::function<void(const std::string&, int)>& write, const char* what);

// The peak resident memory of this process (VmHWM), in KiB; 0 without /proc.
long PeakResidentKiB();

// Encodes photo `index` (RGB, kPhotoWidth x kPhotoHeight) to a JPEG file,
// writing to a temporary name and renaming so no half file is ever cached.
void WritePhoto(const std::string& path, uint32_t index);

// Decodes each file at full size, on `threads` threads at once (each decoding
// its share of the files); returns the wall seconds taken, file reads included.
// Throws std::runtime_error on a file it cannot decode.
double DecodeFloorSeconds(const std::vector<std::string>& files, int threads = 1);

// The work a print job cannot do without: each file decoded at scaleEighths / 8
// of its size and the whole decoded picture encoded again as JPEG at quality,
// on `threads` threads at once; the wall seconds taken, file reads included.
// Throws std::runtime_error on a file it cannot decode.
double DecodeEncodeFloorSeconds(const std::vector<std::string>& files, int threads, int scaleEighths,
                                int quality);

} // namespace bench
