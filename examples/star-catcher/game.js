// Star catcher: stars fall from the night sky into a basket. It loads what a small game loads
// (pictures, a sprite sheet, a sound, a level in JSON), waits on a title screen for a tap, plays
// its level for a fixed number of frames and shows the score. It runs the same frame by frame
// every time, so a test can compare its screens with golden images.
(function () {
    "use strict";
    var canvas = document.getElementById("stage");
    var ratio = window.devicePixelRatio || 1;
    var width = window.innerWidth || 375;
    var height = window.innerHeight || 667;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    canvas.style.width = width + "px";
    canvas.style.height = height + "px";
    var context = canvas.getContext("2d");
    context.scale(ratio, ratio);

    var game = (window.game = {
        state: "loading",
        frame: 0,
        // Frames drawn, and the one the level ended at: a test waits for a screen to be shown.
        drawn: 0,
        endedAt: -1,
        score: 0,
        level: null,
        summary: function () {
            return { state: game.state, level: game.level && game.level.name, score: game.score, frame: game.frame };
        },
    });
    var pictures = {};
    var chime = null;

    function loadPicture(name, url) {
        return new Promise(function (resolve, reject) {
            var image = new Image();
            image.onload = function () {
                pictures[name] = image;
                resolve();
            };
            image.onerror = function () {
                reject(new Error("star-catcher: cannot load " + url));
            };
            image.src = url;
        });
    }

    function loadSound(url) {
        return new Promise(function (resolve) {
            var audio = new Audio();
            audio.oncanplaythrough = function () {
                resolve();
            };
            // A game goes on without its sound.
            audio.onerror = function () {
                console.warn("star-catcher: no sound " + url);
                resolve();
            };
            audio.src = url;
            chime = audio;
            audio.load();
        });
    }

    function drawText(text, y, size) {
        context.fillStyle = "#fff";
        context.font = "bold " + size + "px sans-serif";
        context.textAlign = "center";
        context.fillText(text, width / 2, y);
    }

    function starAt(star, frame) {
        var fallen = frame - star.delay;
        if (fallen < 0) return null;
        return { x: star.x * width, y: -16 + fallen * game.level.speed };
    }

    function draw() {
        game.drawn++;
        context.drawImage(pictures.sky, 0, 0, width, height);
        var basketX = game.level.basket * width;
        var basketY = height - 40;
        if (game.state === "title") {
            drawText(game.level.name, height * 0.4, 22);
            drawText("Tap to start", height * 0.55, 16);
        } else {
            game.level.stars.forEach(function (star) {
                var at = starAt(star, game.frame);
                if (!at || star.caught) return;
                var sprite = Math.floor(game.frame / 4) % 4;
                context.drawImage(pictures.stars, sprite * 32, 0, 32, 32, at.x - 16, at.y - 16, 32, 32);
            });
            drawText("Score " + game.score, 28, 16);
            if (game.state === "done") drawText("Level complete", height * 0.45, 22);
        }
        context.drawImage(pictures.basket, basketX - 24, basketY);
    }

    function step() {
        if (game.state === "playing") {
            game.frame++;
            // The basket follows the star that falls next, so that the level plays itself.
            var next = null;
            game.level.stars.forEach(function (star) {
                var at = starAt(star, game.frame);
                if (!at || star.caught) return;
                if (!next || at.y > next.y) next = at;
                if (Math.abs(at.y - (height - 36)) <= game.level.speed / 2 + 1 && Math.abs(at.x - game.level.basket * width) < 40) {
                    star.caught = true;
                    game.score += 10;
                    if (chime) {
                        chime.currentTime = 0;
                        chime.play();
                    }
                }
            });
            if (next) game.level.basket += Math.max(-0.02, Math.min(0.02, next.x / width - game.level.basket));
            if (game.frame >= game.level.frames) {
                game.state = "done";
                game.endedAt = game.drawn;
                console.log("star-catcher: level complete, score " + game.score);
            }
        }
        draw();
        requestAnimationFrame(step);
    }

    canvas.addEventListener("touchstart", function (event) {
        event.preventDefault();
        if (game.state !== "title") return;
        game.state = "playing";
        console.log("star-catcher: started");
    });

    Promise.all([
        loadPicture("sky", "assets/sky.png"),
        loadPicture("stars", "assets/stars.png"),
        loadPicture("basket", "assets/basket.png"),
        loadSound("assets/catch.wav"),
        fetch("levels/level1.json").then(function (response) {
            if (!response.ok) throw new Error("star-catcher: no level (" + response.status + ")");
            return response.json();
        }),
    ]).then(function (loaded) {
        game.level = loaded[4];
        game.state = "title";
        console.log("star-catcher: ready, level \"" + game.level.name + "\"");
        requestAnimationFrame(step);
    }, function (error) {
        game.state = "failed";
        console.error(error.message);
    });
})();
