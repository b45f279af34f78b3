// The small value types that settings trees hold.
#pragma once

struct Point2 {
    float x = 0, y = 0;
};
struct Point3 {
    float x = 0, y = 0, z = 0;
};
struct Point4 {
    float x = 0, y = 0, z = 0, w = 0;
};
struct IPoint2 {
    int x = 0, y = 0;
};
struct IPoint3 {
    int x = 0, y = 0, z = 0;
};

// One 32-bit word: blue in bits 0-7, green 8-15, red 16-23, alpha 24-31.
struct E3DCOLOR {
    unsigned u = 0;

    constexpr E3DCOLOR() = default;
    constexpr explicit E3DCOLOR(unsigned word) : u(word) {}
    constexpr E3DCOLOR(int red, int green, int blue, int alpha = 255)
        : u((unsigned(alpha & 0xFF) << 24) | (unsigned(red & 0xFF) << 16) | (unsigned(green & 0xFF) << 8) |
            unsigned(blue & 0xFF))
    {}
    constexpr int r() const { return int((u >> 16) & 0xFF); }
    constexpr int g() const { return int((u >> 8) & 0xFF); }
    constexpr int b() const { return int(u & 0xFF); }
    constexpr int a() const { return int(u >> 24); }
};

// Four groups of three floats, stored group after group.
struct TMatrix {
    float m[4][3] = {};

    static constexpr TMatrix identity()
    {
        TMatrix t;
        t.m[0][0] = t.m[1][1] = t.m[2][2] = 1;
        return t;
    }
};
