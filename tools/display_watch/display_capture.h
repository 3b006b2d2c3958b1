// SPDX-License-Identifier: MIT
//
// Writes what display_watch saw as a capture for the preview page, format "globe-capture-1":
//
//   {"format":"globe-capture-1","columns_per_revolution":{"globe":200,"banner":100},
//    "firmware":{"revolutions_per_second":25,"slots":{"globe":200,"banner":100},
//                "sequence":[{"picture":"globe","revolutions":75},{"picture":"banner",...}]},
//    "revolutions":[{"picture":"globe","columns":[v0,v1,...]},...],
//    "faults":[{"revolution":R,"column":C,"seen":V,"expected":V,"what":"text"},...]}
//
// A column value is the band's 16 LEDs as the pins showed them, bit 0 the top row, 1 lit whatever
// the LEDs' polarity. A fault of a whole revolution (the trace ends within it) has as its column
// the first slot the trace lacks. "firmware" is the image's display record: the rate, the slots a
// revolution and the sequence of pictures the firmware shows. The capture is written beside its
// file and renamed over it once whole, so the file is left wholly old or wholly new; faults wait in
// a temporary file, so memory stays bounded however long the trace.
#ifndef DISPLAY_CAPTURE_H
#define DISPLAY_CAPTURE_H

#include "display_record_reader.h"
#include "whole_file.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class CaptureWriter {
  public:
    // A capture begun beside `path` for the firmware `config` describes, or why it cannot be.
    static Result<std::unique_ptr<CaptureWriter>> create(const std::string& path,
                                                         const DisplayConfig& config);
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;
    CaptureWriter(CaptureWriter&&) = delete;
    CaptureWriter& operator=(CaptureWriter&&) = delete;

    void revolution(const char* picture);
    void column(std::uint32_t leds);
    void fault(long revolution, int column, std::uint32_t seen, std::uint32_t expected,
               const char* what);
    // Completes the file and puts it in place: nothing when it is, else the first problem met in
    // writing it.
    std::optional<Problem> finish();

  private:
    explicit CaptureWriter(std::string path) : path_(std::move(path)) {}
    std::optional<Problem> begin(const DisplayConfig& config);
    void fail(const std::string& what);

    std::string path_;
    int folder_ = -1;
    WholeFile file_;
    std::FILE* out_ = nullptr;
    std::FILE* faults_ = nullptr;
    bool first_revolution_ = true;
    bool first_column_ = true;
    bool first_fault_ = true;
    std::optional<Problem> problem_; // the first write that failed
};

#endif
