#include "shell/folder_dialog.h"

#include <filesystem>
#include <future>
#include <memory>

#include "shell/window_thread.h"

namespace qv {
namespace {

struct PendingDialog {
  GtkFileChooserNative* dialog = nullptr;
  std::promise<std::optional<std::string>> chosen;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = name;
      g_free(name);
    }
  }
  pending->chosen.set_value(std::move(path));
  g_object_unref(dialog);
}

void show_dialog(GtkWindow* parent, const FolderDialogRequest& request, PendingDialog* pending) {
  const char* title = request.title ? request.title->c_str() : nullptr;
  pending->dialog = gtk_file_chooser_native_new(title, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog), TRUE);
  std::error_code ec;
  if (request.start && std::filesystem::is_directory(*request.start, ec))
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(pending->dialog), request.start->c_str());
  g_signal_connect(pending->dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog));
}

}  // namespace

std::optional<std::string> pick_folder_natively(GtkWindow* parent, const FolderDialogRequest& request) {
  if (on_window_thread()) return std::nullopt;
  auto* pending = new PendingDialog;
  std::future<std::optional<std::string>> chosen = pending->chosen.get_future();
  post_to_window_thread([parent, request, pending] { show_dialog(parent, request, pending); });
  return chosen.get();
}

}  // namespace qv
