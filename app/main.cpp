// orlexmon: binds the host library, then hands over to the framework, which runs the application
// object's start-up. Command-line arguments are not looked at. A window program has no console
// of its own: started from one, its failure line shows there (os.h).
#include <memory>
#include <string>

#include "app/keyword_check_app.h"
#include "host/host_binder.h"
#include "os/os.h"

CKeywordCheckApp theApp;  // the one application object

int main() {
  ShowErrorsInParentConsole();
  std::string error;
  std::unique_ptr<HostLibrary> host = BindHostLibrary(&error);
  if (host == nullptr) {
    TextStream::Error().Print("orlexmon: %s\n", error.c_str());
    (void)TextStream::Error().Flush();
    return kHostBindFailureStatus;
  }
  SetHostLibrary(host.get());
  return AfxWinMain();
}
