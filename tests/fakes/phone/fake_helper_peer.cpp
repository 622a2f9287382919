#include "fakes/phone/fake_helper_peer.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "fakes/common/temp_folder.h"
#include "phone/helper/helper_link.h"
#include "phone/helper/helper_reader.h"

namespace qv::test {

using json = nlohmann::json;

FakeHelperPeer::FakeHelperPeer() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  read_end_ = fds[0];
  {
    auto link = lock_helper_link();
    generation_ = link->generation + 1;
    *link = HelperLink{};
    link->generation = generation_;
    link->helper_stdin.emplace(fds[1]);
  }
  reader_ = std::thread([this] { read_lines(); });
}

FakeHelperPeer::~FakeHelperPeer() {
  {
    auto link = lock_helper_link();
    const uint64_t next = link->generation + 1;
    *link = HelperLink{};  // closes our input: the reader sees the end
    link->generation = next;
  }
  reader_.join();
  ::close(read_end_);
}

void FakeHelperPeer::send(const json& event) { send_line(event.dump()); }

void FakeHelperPeer::send_line(const std::string& line) { handle_helper_line(line, generation_); }

void FakeHelperPeer::add_phone(const std::string& id, const std::string& kind, const std::vector<FakePhoneFile>& files,
                               const std::string& name) {
  send({{"ev", "device"}, {"id", id}, {"name", name}, {"vid", kind == "iphone" ? 1452 : 6353}, {"pid", 1},
        {"serial", ""}, {"kind", kind}, {"product", ""}});
  json elements = json::array();
  std::map<std::string, std::string> contents;
  for (const FakePhoneFile& file : files) {
    elements.push_back(json::array({file.path, file.content.size(), file.mtime}));
    contents[file.path] = file.content;
  }
  send_catalogue(id, elements, contents);
}

void FakeHelperPeer::send_catalogue(const std::string& id, const json& files,
                                    const std::map<std::string, std::string>& contents) {
  {
    std::lock_guard lock(mutex_);
    std::vector<std::string>& paths = catalogue_paths_[id];
    paths.clear();
    for (const json& element : files)
      paths.push_back(element.is_array() && !element.empty() && element[0].is_string() ? element[0].get<std::string>() : "");
    for (const auto& [path, content] : contents) contents_[path] = content;
  }
  send({{"ev", "catalog"}, {"id", id}, {"files", files}});
}

void FakeHelperPeer::remove_phone(const std::string& id) { send({{"ev", "removed"}, {"id", id}}); }

void FakeHelperPeer::save(const FakeGet& get) {
  std::string content;
  {
    std::lock_guard lock(mutex_);
    content = contents_[get.path];
  }
  write_test_file(std::filesystem::path(get.folder) / get.name, content);
  send({{"ev", "bytes"}, {"n", content.size()}});
  send({{"ev", "got"}, {"ok", true}, {"path", get.name}});
}

void FakeHelperPeer::fail(const FakeGet& get, const std::string& message) {
  send({{"ev", "got"}, {"ok", false}, {"msg", message}, {"path", get.name}});
}

std::vector<std::string> FakeHelperPeer::get_lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<FakeGet> FakeHelperPeer::gets() const {
  std::lock_guard lock(mutex_);
  return gets_;
}

void FakeHelperPeer::read_lines() {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(read_end_, buffer, sizeof buffer);
    if (n <= 0) return;
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::vector<std::string> fields;
      for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      FakeGet get;
      {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        if (fields.size() != 5 || fields[0] != "get") continue;
        get = {fields[1], fields[2], fields[3], fields[4], {}};
        const auto& paths = catalogue_paths_[get.id];
        const size_t index = std::stoul(get.index);
        if (index < paths.size()) get.path = paths[index];
        gets_.push_back(get);
      }
      if (on_get) {
        on_get(get);
      } else {
        save(get);
      }
    }
  }
}

}  // namespace qv::test
