// The page's programs always run on the page, a script's run too.
#include "pc/run/choose.h"

#include "pc/web/web.h"

namespace pc {

const Frontend& choose(const Settings& settings) { return web_start(settings); }

} // namespace pc
