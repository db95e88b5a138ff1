// What the layer shows, operation by operation, for a test or a benchmark that
// keeps its own record (the tests' transcript, the earlier writer measured as a
// baseline). Backends never need it: they draw from the screen model.
#pragma once

#include <cstdint>
#include <string_view>

namespace gulu {

class OutputRecord {
public:
    virtual ~OutputRecord() = default;
    virtual void text(std::string_view utf8, std::uint16_t attribute) = 0;  // UTF-8, no line ends
    virtual void line_end() = 0;
    virtual void cleared(std::uint16_t attribute) = 0;
    virtual void cursor(int /*x*/, int /*y*/) {}
    virtual void caret(bool /*visible*/) {}
};

// Sends every later operation to `record` too (not owned); nullptr stops it.
void record_output(OutputRecord* record);

}  // namespace gulu
