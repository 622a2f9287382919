#pragma once
// A camera helper inside the test process: the helper link counts it as running, the copy's "get"
// lines come to it, and it answers through the link's own handling of event lines.
//
//   qv::test::FakeHelperPeer helper;
//   helper.add_phone("P", "iphone", {{"DCIM/a.jpg", "bytes of a", 1700000000}});
//   ... copy_phone_photos(phone with id "P", ...) ...
//   EXPECT_EQ(helper.get_lines().size(), 1u);
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::test {

struct FakePhoneFile {
  std::string path;
  std::string content;
  int64_t mtime = 0;
};

struct FakeGet {
  std::string id;
  std::string index;  // as sent
  std::string folder;
  std::string name;
  std::string path;  // the catalogue path at that index of the peer's last catalogue, if any
};

class FakeHelperPeer {
 public:
  FakeHelperPeer();  // resets the link and takes it over
  ~FakeHelperPeer();
  FakeHelperPeer(const FakeHelperPeer&) = delete;
  FakeHelperPeer& operator=(const FakeHelperPeer&) = delete;

  // Reports the phone ("device") and its catalogue; sizes are the contents' sizes.
  void add_phone(const std::string& id, const std::string& kind, const std::vector<FakePhoneFile>& files,
                 const std::string& name = "Phone");
  // Reports a catalogue of raw elements (anything JSON), with contents for the paths that get asked.
  void send_catalogue(const std::string& id, const nlohmann::json& files,
                      const std::map<std::string, std::string>& contents = {});
  void remove_phone(const std::string& id);
  // Sends one event line as the helper would.
  void send(const nlohmann::json& event);
  // Sends any line, one the program may not be able to read.
  void send_line(const std::string& line);

  // How a get is answered: by default the file is saved and a "got" names it. Set this to do
  // anything else; `save` does the default for a request and `fail` answers it with a failure
  // that names it, as the helper does.
  std::function<void(const FakeGet&)> on_get;
  void save(const FakeGet& get);
  void fail(const FakeGet& get, const std::string& message);

  std::vector<std::string> get_lines() const;
  std::vector<FakeGet> gets() const;

 private:
  void read_lines();

  uint64_t generation_ = 0;
  int read_end_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> catalogue_paths_;  // by id: path at each index
  std::map<std::string, std::string> contents_;                       // by catalogue path
  std::vector<std::string> lines_;
  std::vector<FakeGet> gets_;
};

}  // namespace qv::test
