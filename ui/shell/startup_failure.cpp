#include "ui/shell/startup_failure.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <typeinfo>

#include <QIcon>
#include <QMessageBox>
#include <QString>

#include "calc/errors.h"
#include "ui/shell/application.h"
#include "ui/shell/qt_text.h"

namespace cecalc {
namespace {

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

void LocateCode(const void* address, StartupFailure& failure) {
  failure.module_name = FileNameOf(ExecutablePath());
  Dl_info info{};
  link_map* module = nullptr;
  if (address == nullptr ||
      dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0) {
    return;
  }
  failure.offset =
      reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  // The executable's own entry in the loader's list has an empty name; a
  // shared library's is its path.
  if (module != nullptr && module->l_name != nullptr && module->l_name[0] != '\0') {
    failure.module_name = FileNameOf(module->l_name);
  }
}

}  // namespace

StartupFailure DescribeStartupFailure(const std::exception_ptr& error) {
  StartupFailure failure;
  try {
    std::rethrow_exception(error);
  } catch (const Exception& raised) {
    failure.class_name = raised.ClassName();
    failure.message = raised.Message();
    LocateCode(raised.RaiseAddress(), failure);
  } catch (const std::exception& raised) {
    failure.class_name = Demangle(typeid(raised).name());
    failure.message = raised.what();
    LocateCode(nullptr, failure);
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    failure.class_name = type != nullptr ? Demangle(type->name()) : "unknown";
    LocateCode(nullptr, failure);
  }
  return failure;
}

std::string StartupFailureText(const StartupFailure& failure) {
  char offset[2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(offset, sizeof offset, "%08" PRIXPTR, failure.offset);
  std::string text = "Exception " + failure.class_name + " in module " + failure.module_name +
                     " at " + offset + ".\n" + failure.message;
  if (!failure.message.empty() && !failure.message.ends_with('.')) text += '.';
  return text;
}

void ShowStartupFailure(const StartupFailure& failure) noexcept {
  const std::string text = StartupFailureText(failure);
  try {
    Application->Initialize();
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kStartupFailureCaption),
                    ToQString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // A system message box: no icon in its title bar (see ShowErrorBox).
    box.setWindowIcon(QIcon());
    box.exec();
  } catch (...) {
    // No box can be shown; the message must not be lost.
    std::fprintf(stderr, "%s: %s\n", kStartupFailureCaption, text.c_str());
  }
}

}  // namespace cecalc
