"""The Python module's build for pip: CMake configures the project and builds
only the extension target, whose library is copied into the wheel beside the
package's Python files (python/mcsched/).

MCS_CMAKE_BUILD_DIR names a build folder to configure and reuse (a developer's
build/release, say); by default a folder under setuptools' temporary build
folder is used. CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default:
the CPUs this process may use). Extra CMake arguments come from
MCS_CMAKE_ARGS (split at spaces)."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*mcsched\s+VERSION\s+([0-9.]+)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project version")
    return found.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.environ.get("MCS_CMAKE_BUILD_DIR")
        build = pathlib.Path(build).resolve() if build else pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     f"-DPython3_EXECUTABLE={sys.executable}", "-DMCS_PYTHON=ON"]
        configure += os.environ.get("MCS_CMAKE_ARGS", "").split()
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        subprocess.run(["cmake", "--build", str(build), "--target", "mcsched_python", "-j", jobs], check=True)
        built = sorted((build / "python" / "mcsched").glob("_mcsched*.so"))
        if not built:
            raise RuntimeError(f"the CMake build in {build} made no extension module "
                               "(are pybind11-dev and python3-dev installed?)")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(built[-1], target)


setup(
    version=project_version(),
    packages=["mcsched"],
    package_dir={"": "python"},
    ext_modules=[CMakeExtension("mcsched._mcsched")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
