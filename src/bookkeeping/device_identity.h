// The device's identity towards the cloud service: a fingerprint and a name.
//
// The fingerprint is the SHA-256 of "<machine id>:<system>:<processor>:<device
// name>" as 64 lower-case hexadecimal digits; it stays the same for one system
// installation under one host name. It goes with every account request, is
// kept in the login, and is the secret from which the key of the credential
// file is derived. The device name is the host name; the service shows it in
// the list of the account's devices.
//
// Where the parts come from is the system's business, behind `DeviceIdentity`;
// `LinuxDeviceIdentity` is the Linux form. Nothing is cached: every call asks
// the system again, and no call fails (each source has a fallback).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::auth {

class DeviceIdentity {
 public:
  virtual ~DeviceIdentity() = default;

  // The first part of the fingerprint text: the installation's id, or
  // "<host>:<user>" when the system has none.
  virtual std::string machine_id() = 0;
  // The host name, or a fixed word when it cannot be had.
  virtual std::string device_name() = 0;
  // The words for the system and the processor in the fingerprint text.
  virtual std::string_view system_word() const = 0;
  virtual std::string_view processor_word() const = 0;
};

// The fingerprint of these parts.
std::string fingerprint_of(std::string_view machine_id, std::string_view system_word,
                           std::string_view processor_word, std::string_view device_name);

// The fingerprint of this device, from a fresh look at the system.
std::string device_fingerprint(DeviceIdentity& identity);

// Where LinuxDeviceIdentity looks; the defaults are the system's own.
struct LinuxIdentitySources {
  // Tried in order; the first that holds an id (after trimming white space)
  // gives the machine id.
  std::vector<std::filesystem::path> machine_id_files{"/etc/machine-id",
                                                      "/var/lib/dbus/machine-id"};
  // The host name and the user name; none when the system gives no valid
  // UTF-8 text.
  std::function<std::optional<std::string>()> host_name;
  std::function<std::optional<std::string>()> user_name;
};

// Machine id: the systemd or D-Bus machine id, else "<host>:<user>" with
// "unknown" for a part that cannot be had. Device name: the host name, else
// "LocalHost". Words: "linux" and the processor architecture ("x86_64").
class LinuxDeviceIdentity final : public DeviceIdentity {
 public:
  LinuxDeviceIdentity();
  explicit LinuxDeviceIdentity(LinuxIdentitySources sources);

  std::string machine_id() override;
  std::string device_name() override;
  std::string_view system_word() const override { return "linux"; }
  std::string_view processor_word() const override;

 private:
  LinuxIdentitySources sources_;
};

}  // namespace quillet::auth
