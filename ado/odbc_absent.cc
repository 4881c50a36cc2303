// Built where the ODBC provider is not part of the build (the Windows build,
// whose ODBC headers need windows.h, which the libraries do not include): a
// connection through it is refused with a provider error.
#include "ado/ado.h"
#include "ado/provider.h"

namespace ado {

std::unique_ptr<Session> OpenOdbc(const std::string&) {
  throw ProviderError("The ODBC provider is not part of this build of travoxa.",
                      std::string(kOdbcSource), kHrFail);
}

}  // namespace ado
