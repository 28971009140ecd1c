// The version lines both programs print, from the version block.
#include <string>

#include "console/console.h"
#include "log/messages.h"
#include "platform/resource.h"

std::string VersionText(const char* program)
{
    return std::string(program) + " " + ZoltVersion.productVersionText + "\n" + ZoltVersion.legalCopyright + "\n" +
           Words("License MIT: <https://opensource.org/licenses/MIT>") + "\n";
}
