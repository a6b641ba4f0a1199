#!/usr/bin/env python3
"""Writes opengl/GLEntryPoints.inc and opengl/GLEnumerants.inc, the one table of bound
entry points and the enumerants, from Khronos' gl.xml and the GLU 1.2 prototypes.

One-off: the build uses the committed files and needs neither input.
  python3 tools/make_gl_table.py /usr/share/khronos-api/gl.xml /usr/include/GL/glu.h opengl/
"""
import re
import sys
import xml.etree.ElementTree as ET

# The imaging subset and the two other named OpenGL 1.2 functions that are bound.
GL_1_2 = """glDrawRangeElements glTexImage3D glBlendColor glBlendEquation glColorSubTable
glCopyColorSubTable glCopyColorTable glColorTableParameteriv glColorTableParameterfv
glGetColorTable glGetColorTableParameteriv glGetColorTableParameterfv glConvolutionFilter1D
glConvolutionFilter2D glCopyConvolutionFilter1D glCopyConvolutionFilter2D glGetConvolutionFilter
glSeparableFilter2D glGetSeparableFilter glConvolutionParameteri glConvolutionParameteriv
glConvolutionParameterf glConvolutionParameterfv glGetConvolutionParameteriv
glGetConvolutionParameterfv glHistogram glResetHistogram glGetHistogram glGetHistogramParameteriv
glGetHistogramParameterfv glMinmax glResetMinmax glGetMinmax glGetMinmaxParameteriv
glGetMinmaxParameterfv""".split()

# Mesa's glu.h declares GLU 1.3 functions and an extension too; GLU 1.2 has none of these.
NOT_GLU_1_2 = {"gluBuild1DMipmapLevels", "gluBuild2DMipmapLevels", "gluBuild3DMipmapLevels",
               "gluBuild3DMipmaps", "gluCheckExtension", "gluNurbsCallbackData",
               "gluNurbsCallbackDataEXT", "gluUnProject4"}


def text(node):
    return re.sub(r"\s+", " ", "".join(node.itertext())).strip()


def command_table(root):
    table = {}
    for cmd in root.find("commands").findall("command"):
        proto = cmd.find("proto")
        name = proto.find("name").text
        ret = text(proto)[: -len(name)].strip()
        params = ", ".join(text(p) for p in cmd.findall("param")) or "void"
        table[name] = (ret, params)
    return table


def feature(root, version, kind):
    for f in root.findall("feature") + root.find("extensions").findall("extension"):
        if f.get("api", "gl") == "gl" and f.get("name") == version:
            return [e.get("name") for r in f.findall("require") for e in r.findall(kind)]
    raise SystemExit("no feature " + version)


def glu_prototypes(path):
    protos = []
    for line in open(path):
        m = re.match(r"GLAPI (.+?) ?GLAPIENTRY (glu\w+) \((.*)\);", line.strip())
        if m and m.group(2) not in NOT_GLU_1_2:
            protos.append((m.group(1).strip(), m.group(2), m.group(3).strip()))
    return protos


def glu_enumerants(path):
    enums = []
    for line in open(path):
        m = re.match(r"#define (GLU_\w+)\s+(\d+|0x[0-9A-Fa-f]+)\s*$", line.strip())
        if m and not m.group(1).startswith(("GLU_VERSION_", "GLU_EXT_")):
            enums.append((m.group(1), m.group(2)))
    return enums


def main(gl_xml, glu_h, out):
    root = ET.parse(gl_xml).getroot()
    cmds = command_table(root)
    v10 = feature(root, "GL_VERSION_1_0", "command")
    v11 = feature(root, "GL_VERSION_1_1", "command")
    glu = glu_prototypes(glu_h)
    assert (len(v10), len(v11), len(GL_1_2), len(glu)) == (306, 30, 35, 51)

    def entry(group, name):
        ret, params = cmds[name]
        return f"GL_ENTRY({group}, {ret}, {name}, ({params}))\n"

    with open(out + "/GLEntryPoints.inc", "w") as f:
        f.write("// Every bound entry point, once: GL_ENTRY(group, result, name, (parameters))\n"
                "// is looked up in the GL library, GLU_ENTRY in the GLU library.\n"
                "// Written by tools/make_gl_table.py from Khronos' gl.xml and the GLU 1.2 interface.\n"
                "// The includer defines the macros it needs; this file undefines them.\n\n")
        f.write("// OpenGL 1.0\n" + "".join(entry("Gl10", n) for n in v10))
        f.write("\n// OpenGL 1.1\n" + "".join(entry("Gl11", n) for n in v11))
        f.write("\n// The platform's GL procedure lookup\n"
                "GL_ENTRY(Glx, GLXextFuncPtr, glXGetProcAddressARB, (const GLubyte *procName))\n")
        f.write("\n// OpenGL 1.2: two functions and the imaging subset\n"
                + "".join(entry("Gl12", n) for n in GL_1_2))
        f.write("\n// GLU 1.2\n" + "".join(f"GLU_ENTRY(Glu12, {r}, {n}, ({p}))\n" for r, n, p in glu))
        f.write("\n#undef GL_ENTRY\n#undef GLU_ENTRY\n")

    enums, seen = [], set()
    for version in ("GL_VERSION_1_0", "GL_VERSION_1_1", "GL_VERSION_1_2", "GL_ARB_imaging"):
        for name in feature(root, version, "enum"):
            if name not in seen:
                seen.add(name)
                enums.append(name)
    values = {e.get("name"): e.get("value") for g in root.findall("enums") for e in g.findall("enum")
              if e.get("api") in (None, "gl")}
    with open(out + "/GLEnumerants.inc", "w") as f:
        f.write("// The enumerants of OpenGL 1.0 to 1.2 with the imaging subset, and of GLU 1.2.\n"
                "// Written by tools/make_gl_table.py from Khronos' gl.xml and the GLU 1.2 interface.\n\n")
        for name in enums:
            kind = "GLbitfield" if name.endswith("_BIT") or name.endswith("ATTRIB_BITS") else "GLenum"
            f.write(f"inline constexpr {kind} {name} = {values[name]};\n")
        f.write("\n")
        for name, value in glu_enumerants(glu_h):
            f.write(f"inline constexpr GLenum {name} = {value};\n")


if __name__ == "__main__":
    main(*sys.argv[1:4])
