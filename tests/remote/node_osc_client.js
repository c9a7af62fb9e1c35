// A show-control client as such software is written: node's "osc" package
// (the library show-control OSC modules commonly build on) talking to the
// program's remote control. Subscribes, checks the dump, sets DenoiserStrength,
// waits for the change to come back, and checks an error reply.
//   node node_osc_client.js OSC_MODULE_DIR REMOTE_PORT
// Prints PASS/FAIL lines; exit code 0 only when all passed.
"use strict";

const [moduleDir, remotePortText] = process.argv.slice(2);
const osc = require(require("path").resolve(moduleDir, "node_modules", "osc"));
const remotePort = parseInt(remotePortText, 10);

const port = new osc.UDPPort({ localAddress: "127.0.0.1", localPort: 0, remoteAddress: "127.0.0.1", remotePort, metadata: true });
const seen = [];
let waiters = [];

function fail(why) {
    console.log("FAIL " + why);
    console.log("received: " + JSON.stringify(seen.slice(-20)));
    process.exit(1);
}

function waitFor(what, predicate, ms) {
    return new Promise((resolve) => {
        const found = seen.find(predicate);
        if (found) return resolve(found);
        const timer = setTimeout(() => fail("no " + what + " within " + ms + " ms"), ms);
        waiters.push({ predicate, resolve: (m) => { clearTimeout(timer); resolve(m); } });
    });
}

function send(address, args) {
    port.send({ address, args }, "127.0.0.1", remotePort);
}

port.on("message", (m) => {
    seen.push(m);
    waiters = waiters.filter((w) => { if (w.predicate(m)) { w.resolve(m); return false; } return true; });
});

port.on("error", (e) => fail("socket error " + e.message));

port.on("ready", async () => {
    send("/quorvelControl/subscribe", []);
    await waitFor("dump with connected 1", (m) => m.address === "/quorvelControl/1/connected" && m.args[0].value === 1, 10000);
    await waitFor("dump with DenoiserStrength", (m) => m.address === "/quorvelControl/1/DenoiserStrength", 10000);
    console.log("PASS the subscription dump came (connected 1, DenoiserStrength)");

    send("/quorvelControl/1/DenoiserStrength", [{ type: "f", value: 0.55 }]);
    await waitFor("push of DenoiserStrength 0.55",
                  (m) => m.address === "/quorvelControl/1/DenoiserStrength" && Math.abs(m.args[0].value - 0.55) < 1e-6, 10000);
    console.log("PASS a set of DenoiserStrength 0.55 came back as a change");

    send("/quorvelControl/1/DenoiserStrength", [{ type: "f", value: 7 }]);
    const error = await waitFor("error reply", (m) => m.address === "/quorvelControl/error", 10000);
    if (error.args[0].value !== "DenoiserStrength takes a float 0..1")
        fail("error reply was " + JSON.stringify(error.args));
    console.log("PASS an out-of-range value got: " + error.args[0].value);

    send("/quorvelControl/get", [{ type: "i", value: 1 }, { type: "s", value: "DenoiserStrength" }]);
    send("/quorvelControl/unsubscribe", []);
    port.close();
    process.exit(0);
});

port.open();
