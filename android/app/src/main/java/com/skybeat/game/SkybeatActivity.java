package com.skybeat.game;

import android.os.Build;
import android.os.Bundle;
import android.view.DisplayCutout;
import android.view.View;
import android.view.WindowInsets;

import org.libsdl.app.SDLActivity;

/**
 * The game's activity: SDL's activity loading libmain.so (the CMake target `skybeat`), plus the top
 * safe-area inset (a notch, the status bar) handed to the engine as SKYBEAT_SAFE_TOP, in drawable
 * pixels, before the native side lays out its canvases.
 */
public class SkybeatActivity extends SDLActivity {
    @Override
    protected String[] getLibraries() {
        return new String[] {"c++_shared", "SDL2", "SDL2_image", "SDL2_mixer", "SDL2_ttf", "main"};
    }

    @Override
    protected void onCreate(Bundle savedInstanceState) {
        super.onCreate(savedInstanceState);
        View root = getWindow().getDecorView();
        root.setOnApplyWindowInsetsListener((view, insets) -> {
            int top = insets.getSystemWindowInsetTop();
            if (Build.VERSION.SDK_INT >= Build.VERSION_CODES.P) {
                DisplayCutout cutout = insets.getDisplayCutout();
                if (cutout != null) top = Math.max(top, cutout.getSafeInsetTop());
            }
            SDLActivity.nativeSetenv("SKYBEAT_SAFE_TOP", Integer.toString(top));
            return view.onApplyWindowInsets(insets);
        });
    }
}
