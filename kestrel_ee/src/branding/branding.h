// The second package's branding hooks: its wire (the channel names 259
// "swt.tessel.property.set" and 260 "swt.tessel.view_rails.set"), the
// compact type scale and the seed themes for apps that name no theme.
#pragma once

namespace kestrel {

// The package's start hook: its channels first, before the benchmark's.
// Runs before the app first builds.
void registerBranding();
// Appends the two channel names from 259; a second call changes nothing.
void registerBrandingWire();

}  // namespace kestrel
