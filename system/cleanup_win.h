// The temporary output a Windows run has armed, which a run that ends at once removes first.
#pragma once

namespace dsktwin {

// Deletes the armed temporary output, where one is armed; safe from any thread.
void RemoveArmedOutput();

}  // namespace dsktwin
