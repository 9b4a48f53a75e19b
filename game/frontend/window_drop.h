#pragma once
// Files dropped on the desktop window: each goes to the song list's "My music" to be imported, or is
// named in a warning when no song list is on screen. Hand it to the window's event hook.
union SDL_Event;

void importDroppedFile(const SDL_Event& e);
