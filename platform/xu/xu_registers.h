// The pen's register channel: one-byte registers of the pen's USB video
// extension unit (LED colour, hot key, snapshot key), read and written through
// the UVC driver's extension-unit query.
//
//   XU_GetDevFD, XU_RegGet, XU_RegSet, XU_deInit   the four calls the pen manager makes
//   XuConfig, SetXuConfig                          extension-unit id and the selector of each register
//   XuBackend, SetXuBackend                        where the calls go: the UVC driver, or a fake
//   UvcXuBackend                                   finds the pen's video node and queries it
//   FakeXuBackend                                  in-memory registers for tests
//
// Notes:
//  1. Handles are opaque small integers from a table of open devices; the
//     first open answers 1. 0 and negative values are never handles, so
//     XU_deInit(0) and calls with an unknown handle do nothing harmful.
//  2. Failures answer a negative errno value: -ENODEV no pen, -EBADF unknown
//     handle, -ENOENT a register with no selector configured, -EINVAL a bad
//     argument; the driver's own error otherwise.
//  3. The unit id and the selectors are configuration; a register whose
//     selector is not set (negative) is refused with -ENOENT.
//  4. Every call takes one process-wide lock; the pen manager calls from the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lexiscope::platform::xu {

// The pen as a USB device.
inline constexpr int kPenVendorId = 0x060B;
inline constexpr int kPenProductId = 0x8074;

// The register numbers the calls accept.
inline constexpr int kRegisterLed = 0xB89;
inline constexpr int kRegisterHotKey = 0xB8A;
inline constexpr int kRegisterSnapshotKey = 0xB8B;

struct XuConfig {
    int unitId = -1;               // the extension unit's id in the pen's UVC descriptors
    std::map<int, int> selectors;  // register number -> control selector
};

// Replaces / reads the process's configuration.
void SetXuConfig(const XuConfig& config);
XuConfig CurrentXuConfig();

class XuBackend {
public:
    virtual ~XuBackend() = default;
    // Opens the pen's extension unit; answers a device token >= 0 or a negative errno.
    virtual int Open() = 0;
    // One-byte control read / write on an opened device; 0 or a negative errno.
    virtual int Get(int token, int unitId, int selector, uint8_t* value) = 0;
    virtual int Set(int token, int unitId, int selector, uint8_t value) = 0;
    virtual void Close(int token) = 0;
};

// Replaces the backend (null restores the UVC one); handles open on the old backend are closed first.
void SetXuBackend(std::shared_ptr<XuBackend> backend);

// Opens the pen's extension unit: a handle >= 1 (note 1), or a negative errno.
int XU_GetDevFD();
// Reads register `reg` into `*value`; 0 or a negative errno (`*value` untouched then).
int XU_RegGet(int reg, uint8_t* value, int handle);
// Writes `value` to register `reg`; 0 or a negative errno.
int XU_RegSet(int reg, uint8_t value, int handle);
// Releases the handle; unknown handles, 0 included, do nothing.
void XU_deInit(int handle);

// The real backend: the first video4linux node whose USB parent has the pen's
// vendor and product id, opened read-write; controls through UVCIOC_CTRL_QUERY.
class UvcXuBackend : public XuBackend {
public:
    int Open() override;
    int Get(int token, int unitId, int selector, uint8_t* value) override;
    int Set(int token, int unitId, int selector, uint8_t value) override;
    void Close(int token) override;
};

// In-memory registers keyed by selector. Thread-safe.
class FakeXuBackend : public XuBackend {
public:
    int Open() override;
    int Get(int token, int unitId, int selector, uint8_t* value) override;
    int Set(int token, int unitId, int selector, uint8_t value) override;
    void Close(int token) override;

    void SetPresent(bool present);
    void SetRegister(int selector, uint8_t value);
    uint8_t Register(int selector);
    // The next `count` reads fail with `code` (negative).
    void FailReads(int count, int code);
    // Every value written, in order, with its selector.
    std::vector<std::pair<int, uint8_t>> Writes();
    int OpenCount();
    int Reads();

private:
    std::mutex mutex_;
    bool present_ = true;
    std::map<int, uint8_t> registers_;
    std::vector<std::pair<int, uint8_t>> writes_;
    int failReads_ = 0, failCode_ = 0;
    int open_ = 0, nextToken_ = 0, reads_ = 0;
};

}  // namespace lexiscope::platform::xu
